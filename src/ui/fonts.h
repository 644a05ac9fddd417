#pragma once

// Registers the fonts shipped as assets and maps the Windows families the views name to
// families present on this system, so every text draws in a font that covers Cyrillic.

#include <QFont>
#include <QString>

namespace Fonts {

// Loads the wordmark and icon fonts from the assets and sets the family substitutes.
// Returns false when an asset font could not be loaded (the views then fall back to
// the system's fonts); safe to call more than once.
bool registerAll();

// The text family ("Segoe UI") at a pixel size and weight.
QFont text(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// The monospaced family ("Consolas") at a pixel size.
QFont mono(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// The wordmark family ("NunitoExtraBold") at a pixel size.
QFont wordmark(qreal pixelSize);
// The icon font at a pixel size.
QFont icons(qreal pixelSize);

// Digits of equal width, so clocks and times do not jitter as they change.
QFont withTabularFigures(QFont font);

} // namespace Fonts
