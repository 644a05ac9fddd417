#pragma once

// The application's look as a whole: light palette, text family and colour, the locale of
// the toolkit's own texts, and the accent that stands in for primary and secondary colour.

#include <QPalette>
#include <QtGlobal>

class QApplication;

namespace AppTheme {

// Palette, font and locale for the whole application; call once after the fonts are
// registered.
void apply(QApplication& application);

// The palette with the accent in the roles of primary and secondary colour.
QPalette withAccent(QPalette palette, QRgb accent);

} // namespace AppTheme
