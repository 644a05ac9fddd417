#pragma once

// Plain text labels of the pages and the dialog, and the caption font: small letter-spaced
// capitals over a section or a column.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace Labels {

// A label in the font and colour.
QLabel* make(const QString& text, const QFont& font, QRgb color, QWidget* parent);

// The captions' font at the pixel size.
QFont caption(qreal pixelSize);

} // namespace Labels
