#include "ui/settings/small_action.h"

#include "ui/fonts.h"
#include "ui/paint.h"
#include "ui/widgets/focus_ring.h"

#include <QPainter>

namespace {

constexpr int kHeight = 34;
constexpr int kPadding = 13;
constexpr int kIconSize = 17;
constexpr int kGap = 7;

QFont labelFont()
{
    QFont font = Fonts::text(11.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    return font;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

SmallAction::SmallAction(QString label, char16_t icon, QColor color, std::function<void()> onPressed,
                         QWidget* parent, std::chrono::milliseconds hoverDuration)
    : PaintedButton(parent, hoverDuration, QEasingCurve::OutCubic)
    , m_icon(icon)
    , m_color(color)
{
    // The label is the button's text, and so its accessible name.
    setText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

void SmallAction::setLabel(const QString& label)
{
    if (label == text())
        return;
    setText(label);
    updateGeometry();
}

QSize SmallAction::sizeHint() const
{
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text());
    return {kPadding + kIconSize + kGap + textWidth + kPadding + 1, kHeight};
}

void SmallAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal progress = hoverValue();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal border =
        Theme::kSmallActionBorder + (Theme::kSmallActionBorderHovered - Theme::kSmallActionBorder) * progress;
    painter.setPen(QPen(withAlpha(m_color, border), 1));
    painter.setBrush(withAlpha(m_color, Theme::kSmallActionTint * progress));
    painter.drawRoundedRect(box, Theme::kSmallActionRadius, Theme::kSmallActionRadius);

    const QRectF iconRect(kPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    Paint::icon(painter, m_icon, iconRect, m_color, kIconSize);
    painter.setFont(labelFont());
    painter.setPen(m_color);
    const QRectF textRect(iconRect.right() + kGap, 0, width() - iconRect.right() - kGap - kPadding + 2,
                          height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
    if (showsFocusRing())
        FocusRing::paint(painter, QRectF(rect()), Theme::kSmallActionRadius + 0.5);
}
