#include "ui/settings/small_action.h"

#include "ui/fonts.h"
#include "ui/paint.h"

#include <QKeyEvent>
#include <QMouseEvent>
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
    : QWidget(parent)
    , m_label(std::move(label))
    , m_icon(icon)
    , m_color(color)
    , m_onPressed(std::move(onPressed))
{
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation.setDuration(static_cast<int>(hoverDuration.count()));
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
}

void SmallAction::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize SmallAction::sizeHint() const
{
    const int text = QFontMetrics(labelFont()).horizontalAdvance(m_label);
    return {kPadding + kIconSize + kGap + text + kPadding + 1, kHeight};
}

void SmallAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal border = Theme::kSmallActionBorder +
                         (Theme::kSmallActionBorderHovered - Theme::kSmallActionBorder) * m_progress;
    painter.setPen(QPen(withAlpha(m_color, border), 1));
    painter.setBrush(withAlpha(m_color, Theme::kSmallActionTint * m_progress));
    painter.drawRoundedRect(box, Theme::kSmallActionRadius, Theme::kSmallActionRadius);

    const QRectF iconRect(kPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    Paint::icon(painter, m_icon, iconRect, m_color, kIconSize);
    painter.setFont(labelFont());
    painter.setPen(m_color);
    const QRectF textRect(iconRect.right() + kGap, 0, width() - iconRect.right() - kGap - kPadding + 2,
                          height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

void SmallAction::animateTo(qreal target)
{
    m_animation.stop();
    if (m_animation.duration() <= 0 || !isVisible()) {
        m_progress = target;
        update();
        return;
    }
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(target);
    m_animation.start();
}

void SmallAction::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    animateTo(hovered ? 1.0 : 0.0);
}

void SmallAction::enterEvent(QEnterEvent*)
{
    setHovered(true);
}

void SmallAction::leaveEvent(QEvent*)
{
    setHovered(false);
}

void SmallAction::focusInEvent(QFocusEvent* event)
{
    // Reached from the keyboard: it looks as it does under the pointer.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        animateTo(1.0);
    QWidget::focusInEvent(event);
}

void SmallAction::focusOutEvent(QFocusEvent* event)
{
    if (!m_hovered)
        animateTo(0.0);
    QWidget::focusOutEvent(event);
}

void SmallAction::mousePressEvent(QMouseEvent* event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

void SmallAction::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (m_onPressed)
        m_onPressed();
}

void SmallAction::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_onPressed)
            m_onPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}
