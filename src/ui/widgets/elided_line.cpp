/*
 * Draws an optional icon at the left and the text after it, elided to the width left over; the
 * size hint asks for the whole text, while the minimum width is zero.
 */
#include "ui/widgets/elided_line.h"

#include "ui/paint.h"
#include "ui/theme.h"

#include <QPainter>

ElidedLine::ElidedLine(QFont font, QColor color, char16_t icon, QWidget* parent)
    : QWidget(parent)
    , m_font(std::move(font))
    , m_color(color)
    , m_icon(icon)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLine::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint follows the text's width, so the layout must ask for it again.
    updateGeometry();
    update();
}

QRect ElidedLine::textRect() const
{
    const int left = m_icon ? Theme::kElidedLine.iconSize + Theme::kElidedLine.iconGap : 0;
    return rect().adjusted(left, 0, 0, 0);
}

QString ElidedLine::shownText() const
{
    return QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, textRect().width());
}

QSize ElidedLine::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    // Must match the offset in textRect(), or the hinted width would not fit the unelided text.
    const int left = m_icon ? Theme::kElidedLine.iconSize + Theme::kElidedLine.iconGap : 0;
    return {left + metrics.horizontalAdvance(m_text),
            qMax(metrics.height(), m_icon ? Theme::kElidedLine.iconSize + 3 : 0)};
}

QSize ElidedLine::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void ElidedLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_icon)
        Paint::icon(painter, m_icon,
                    QRectF(0, (height() - Theme::kElidedLine.iconSize) / 2.0, Theme::kElidedLine.iconSize,
                           Theme::kElidedLine.iconSize),
                    m_color, Theme::kElidedLine.iconSize);
    painter.setFont(m_font);
    painter.setPen(m_color);
    // shownText() elides to textRect()'s width, the same rectangle drawn into, so the cut text
    // always fits.
    painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
