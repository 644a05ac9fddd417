#include "ui/window/window_button.h"

#include "ui/paint.h"
#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The two contents of the button are children of their own, named so that the content
// shown can be found; the button paints them, at the opacity of the cross-fade.
class ButtonContent : public QWidget {
public:
    ButtonContent(const QString& name, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

WindowButton::WindowButton(char16_t icon, bool isClose, std::function<void()> onPressed, QWidget* parent,
                           std::chrono::milliseconds fillDuration, std::chrono::milliseconds contentDuration)
    : QWidget(parent)
    , m_icon(icon)
    , m_isClose(isClose)
    , m_onPressed(std::move(onPressed))
    , m_dot(new ButtonContent(QStringLiteral("window-dot"), this))
    , m_glyph(new ButtonContent(QStringLiteral("window-glyph"), this))
{
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(isClose ? QStringLiteral("Close") : QStringLiteral("Minimize"));
    m_dot->setGeometry(rect());
    m_glyph->setGeometry(rect());
    m_glyph->hide();

    m_fill.setDuration(static_cast<int>(fillDuration.count()));
    m_fill.setStartValue(0.9);
    m_fill.setEndValue(1.0);
    m_content.setDuration(static_cast<int>(contentDuration.count()));
    m_content.setStartValue(0.0);
    m_content.setEndValue(1.0);
    connect(&m_fill, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_content, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_content, &QVariantAnimation::finished, this, [this] {
        m_dot->setVisible(!m_hovered);
        m_glyph->setVisible(m_hovered);
    });
}

void WindowButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // Both contents stay while they fade into each other; the fade's end keeps one.
    m_dot->show();
    m_glyph->show();
    const auto direction = hovered ? QAbstractAnimation::Forward : QAbstractAnimation::Backward;
    for (QVariantAnimation* animation : {&m_fill, &m_content}) {
        animation->setDirection(direction);
        if (animation->state() != QAbstractAnimation::Running)
            animation->start();
    }
    update();
}

void WindowButton::enterEvent(QEnterEvent*)
{
    setHovered(true);
}

void WindowButton::leaveEvent(QEvent*)
{
    setHovered(false);
    m_pressed = false;
}

void WindowButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void WindowButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap && m_onPressed)
        m_onPressed();
}

void WindowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal fill = m_fill.state() == QAbstractAnimation::Running ? m_fill.currentValue().toReal()
                                                                     : (m_hovered ? 1.0 : 0.9);
    QColor colour = QColor::fromRgba(m_isClose ? Theme::kCloseButton : Theme::kMinimizeButton);
    colour.setAlphaF(fill);
    painter.setBrush(colour);
    painter.setPen(QPen(QColor::fromRgba(Theme::kWindowButtonBorder), 0.8));
    painter.drawEllipse(circle);

    const qreal shown = m_content.state() == QAbstractAnimation::Running ? m_content.currentValue().toReal()
                                                                         : (m_hovered ? 1.0 : 0.0);
    if (shown < 1) {
        painter.setOpacity(1 - shown);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(Theme::kWindowDot));
        painter.drawEllipse(circle.center(), 2.6, 2.6);
    }
    if (shown > 0) {
        painter.setOpacity(shown);
        Paint::icon(painter, m_icon, circle, Qt::white, 14);
    }
}
