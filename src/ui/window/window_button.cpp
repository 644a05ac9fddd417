#include "ui/window/window_button.h"

#include "ui/paint.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"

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

WindowButton::WindowButton(char16_t icon, bool isClose, const QString& name, std::function<void()> onPressed,
                           QWidget* parent, std::chrono::milliseconds fillDuration,
                           std::chrono::milliseconds contentDuration)
    : PaintedButton(parent, fillDuration)
    , m_icon(icon)
    , m_isClose(isClose)
    , m_content(this, contentDuration, QEasingCurve::Linear,
                [this] {
                    // The fade's end keeps one of the two contents.
                    m_dot->setVisible(!m_content.on());
                    m_glyph->setVisible(m_content.on());
                })
    , m_dot(new ButtonContent(QStringLiteral("window-dot"), this))
    , m_glyph(new ButtonContent(QStringLiteral("window-glyph"), this))
{
    setFixedSize(sizeHint());
    setAccessibleName(name);
    setToolTip(name);
    m_dot->setGeometry(rect());
    m_glyph->setGeometry(rect());
    m_glyph->hide();
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

void WindowButton::hoverChanged(bool on)
{
    // Both contents stay while they fade into each other.
    m_dot->show();
    m_glyph->show();
    m_content.setOn(on);
}

void WindowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // 0.9 at rest, 1.0 while hovered.
    QColor colour = QColor::fromRgba(m_isClose ? Theme::kCloseButton : Theme::kMinimizeButton);
    colour.setAlphaF(0.9 + 0.1 * hoverValue());
    painter.setBrush(colour);
    painter.setPen(QPen(QColor::fromRgba(Theme::kWindowButtonBorder), 0.8));
    painter.drawEllipse(circle);

    const qreal shown = m_content.value();
    if (shown < 1) {
        painter.setOpacity(1 - shown);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(Theme::kWindowDot));
        painter.drawEllipse(circle.center(), Theme::kWindowButton.dotRadius, Theme::kWindowButton.dotRadius);
    }
    if (shown > 0) {
        painter.setOpacity(shown);
        Paint::icon(painter, m_icon, circle, Qt::white, Theme::kWindowButton.glyphPixels);
    }
    if (showsFocusRing())
        FocusRing::paintEllipse(painter, QRectF(rect()));
}
