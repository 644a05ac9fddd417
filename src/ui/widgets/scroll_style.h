#pragma once

// The window's thin scroll bars, for the settings page, its multi-line input and the
// latency list, as a style sheet; and theme colours in the form style sheets read.

#include <QColor>
#include <QString>

namespace ScrollStyle {

// The thin scroll bar look, for a scroll area or list that holds it.
QString thinScrollBar();

// A theme colour in the form style sheets read.
QString color(QRgb color);

} // namespace ScrollStyle
