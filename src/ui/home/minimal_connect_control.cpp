#include "ui/home/minimal_connect_control.h"

#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/paint.h"
#include "ui/widgets/focus_ring.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <chrono>

namespace {

QFont labelFont()
{
    QFont font = Fonts::text(Theme::kPill.labelPixels, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, Theme::kPill.labelSpacing);
    return font;
}

// Paints of the whole pill closer together than this carry the pulse along: the video's
// frames come every 42 ms.
constexpr std::chrono::milliseconds kCarriedPulse(60);

// The dot's opacity in 8-bit steps, as it reaches the screen: at 60 ticks a second the
// pulse changes it by one step only every fourth tick or so, and a tick that changes no
// step changes no pixel worth a repaint.
int pulseStep(qreal pulse)
{
    return qRound(HomeTexts::pulseLook(pulse).opacity * 255);
}

} // namespace

MinimalConnectControl::MinimalConnectControl(std::function<void()> onPressed, QWidget* parent,
                                             const HomeTimings& timings)
    : PaintedButton(parent)
    , m_onPressed(std::move(onPressed))
    , m_timings(timings)
    , m_swap(new QVariantAnimation(this))
    , m_spinner(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("connect-pill"));
    setAccessibleName(HomeTexts::pillAccessibleName(false, false));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_swap->setStartValue(0.0);
    m_swap->setEndValue(1.0);
    m_swap->setDuration(static_cast<int>(m_timings.pillSwap.count()));
    connect(m_swap, &QVariantAnimation::valueChanged, this, [this] { update(); });

    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(360.0);
    m_spinner->setDuration(static_cast<int>(m_timings.spinnerTurn.count()));
    m_spinner->setLoopCount(-1);
    connect(m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_spinnerAngle = value.toReal();
        if (m_swap->state() != QAbstractAnimation::Running)
            update(m_layout.mark.adjusted(-2, -2, 2, 2).toAlignedRect());
    });

    m_carryEnd = new QTimer(this);
    m_carryEnd->setSingleShot(true);
    m_carryEnd->setInterval(kCarriedPulse);
    connect(m_carryEnd, &QTimer::timeout, this, [this] { endCarriedPulse(isVisible() && m_exposed); });

    // Disabled buttons never emit clicked(), so a tap while busy or pinging calls nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    relayout();
}

MinimalConnectControl::~MinimalConnectControl()
{
    // The pulse goes before the other animations, as it was made after them.
    delete m_pulse;
}

QSize MinimalConnectControl::sizeHint() const
{
    return Theme::kPill.size;
}

void MinimalConnectControl::setState(bool connected, bool busy, bool pinging)
{
    bool changed = false;
    const Content next{busy, connected};
    if (!m_applied) {
        // The first values are the pill's starting look, not a change to animate.
        m_applied = true;
        m_content = m_previous = next;
        setAccessibleName(HomeTexts::pillAccessibleName(busy, connected));
        relayout();
        syncSpinner();
        changed = true;
    } else if (next != m_content) {
        m_previous = m_content;
        m_content = next;
        setAccessibleName(HomeTexts::pillAccessibleName(busy, connected));
        relayout();
        syncSpinner();
        m_swap->stop();
        m_swap->start();
        changed = true;
    }
    if (pinging != m_pinging) {
        m_pinging = pinging;
        changed = true;
    }
    const bool enabled = HomeTexts::pillEnabled(busy, pinging);
    if (enabled != isEnabled()) {
        if (!enabled && hasFocus()) {
            // A disabled widget hands the focus to the next control, where the user's next
            // Space, meant to disconnect, would open the settings. The window holds it
            // meanwhile, where keys do nothing, and the pill takes it back once enabled.
            m_focusParked = true;
            window()->setFocus(Qt::OtherFocusReason);
        }
        setEnabled(enabled);
        if (enabled && std::exchange(m_focusParked, false)) {
            const QWidget* focused = QApplication::focusWidget();
            if (focused == nullptr || focused == window())
                setFocus(Qt::OtherFocusReason);
        }
        changed = true;
    }
    if (changed)
        update();
}

std::optional<qreal> MinimalConnectControl::pulseValue() const
{
    if (!m_pulse)
        return std::nullopt;
    return m_pulseValue;
}

bool MinimalConnectControl::pulseRunning() const
{
    return m_pulseCarried || pulseTicking();
}

bool MinimalConnectControl::pulseTicking() const
{
    return m_pulse && m_pulse->state() == QAbstractAnimation::Running;
}

void MinimalConnectControl::carryPulse()
{
    if (!m_pulse)
        return;
    if (!m_pulseCarried) {
        // A pulse at rest out of sight stays so.
        if (m_pulse->state() != QAbstractAnimation::Running)
            return;
        m_pulse->pause();
        m_pulseCarried = true;
        m_carriedFrom = m_pulse->currentTime();
        m_carriedClock.start();
    } else {
        m_pulse->setCurrentTime(m_carriedFrom + int(m_carriedClock.elapsed()));
    }
    m_carryEnd->start();
}

void MinimalConnectControl::endCarriedPulse(bool seen)
{
    m_carryEnd->stop();
    if (!m_pulseCarried || !m_pulse)
        return;
    m_pulseCarried = false;
    m_pulse->setCurrentTime(m_carriedFrom + int(m_carriedClock.elapsed()));
    if (seen)
        m_pulse->resume();
}

bool MinimalConnectControl::swapping() const
{
    return m_swap->state() == QAbstractAnimation::Running;
}

void MinimalConnectControl::showEvent(QShowEvent* event)
{
    PaintedButton::showEvent(event);
    if (!m_pulse) {
        // 0 → 1 → 0 over twice the pulse time, again and again, at constant speed.
        m_pulse = new QVariantAnimation(this);
        m_pulse->setStartValue(0.0);
        m_pulse->setKeyValueAt(0.5, 1.0);
        m_pulse->setEndValue(0.0);
        m_pulse->setDuration(static_cast<int>(2 * m_timings.pulse.count()));
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_pulseValue = value.toReal();
            // Only the dot changes: repaint its square, not the pill or the dock, and only
            // once it looks different from what was last drawn. While the pill is painted
            // whole again and again (under the playing video, with each of its frames),
            // those paints carry the dot along, each with the value of its moment.
            if (!m_pulseCarried && m_swap->state() != QAbstractAnimation::Running &&
                pulseStep(m_pulseValue) != m_paintedPulseStep)
                update(dotArea());
        });
        m_pulse->start();
    }
    syncAnimations();
}

void MinimalConnectControl::hideEvent(QHideEvent* event)
{
    PaintedButton::hideEvent(event);
    syncAnimations();
}

void MinimalConnectControl::setExposed(bool exposed)
{
    if (exposed == m_exposed)
        return;
    m_exposed = exposed;
    syncAnimations();
}

void MinimalConnectControl::syncAnimations()
{
    // The pulse and the spinner run while the pill can be seen; paused, they keep their
    // place and go on from it.
    const bool seen = isVisible() && m_exposed;
    // Out of sight, a carried pulse stops where the clock has got it; in sight, it stays
    // carried while the paints come.
    if (!seen)
        endCarriedPulse(false);
    if (m_pulse && !m_pulseCarried) {
        if (seen && m_pulse->state() == QAbstractAnimation::Paused)
            m_pulse->resume();
        else if (!seen && m_pulse->state() == QAbstractAnimation::Running)
            m_pulse->pause();
    }
    syncSpinner();
}

void MinimalConnectControl::resizeEvent(QResizeEvent* event)
{
    PaintedButton::resizeEvent(event);
    relayout();
}

void MinimalConnectControl::syncSpinner()
{
    const bool wanted = m_content.busy && isVisible() && m_exposed;
    if (wanted && m_spinner->state() != QAbstractAnimation::Running)
        m_spinner->start();
    else if (!wanted)
        m_spinner->stop();
}

void MinimalConnectControl::relayout()
{
    m_layout = layoutOf(m_content);
}

MinimalConnectControl::Layout MinimalConnectControl::layoutOf(const Content& content) const
{
    const QFontMetricsF metrics(labelFont());
    const qreal labelWidth = metrics.horizontalAdvance(HomeTexts::pillLabel(content.busy, content.connected));
    const qreal total =
        Theme::kPill.mark + Theme::kPill.gap + labelWidth + Theme::kPill.gap + Theme::kPill.dot;
    const qreal left = (width() - total) / 2;
    const qreal middle = height() / 2.0;
    Layout layout;
    layout.mark = QRectF(left, middle - Theme::kPill.mark / 2, Theme::kPill.mark, Theme::kPill.mark);
    layout.label = QRectF(layout.mark.right() + Theme::kPill.gap, middle - metrics.height() / 2,
                          labelWidth + 2, metrics.height());
    layout.dot = QRectF(layout.mark.right() + Theme::kPill.gap + labelWidth + Theme::kPill.gap,
                        middle - Theme::kPill.dot / 2, Theme::kPill.dot, Theme::kPill.dot);
    return layout;
}

void MinimalConnectControl::paintContent(QPainter& painter, const Content& content) const
{
    const Layout layout = content == m_content ? m_layout : layoutOf(content);
    paintMark(painter, content, layout);
    paintLabel(painter, content, layout);
    paintDot(painter, layout);
}

void MinimalConnectControl::paintMark(QPainter& painter, const Content& content, const Layout& layout) const
{
    const QColor ink = QColor::fromRgba(HomeTexts::pillInk(isEnabled()));
    if (HomeTexts::pillMark(content.busy) != HomeTexts::PillMark::Spinner) {
        Paint::icon(painter, Icons::kPowerSettingsNew, layout.mark, ink, Theme::kPill.iconPixels);
        return;
    }
    const qreal inset = (Theme::kPill.mark - Theme::kPill.spinner) / 2;
    const QRectF ring = layout.mark.adjusted(inset, inset, -inset, -inset);
    QColor track = ink;
    track.setAlphaF(0.18);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, qRound(-m_spinnerAngle * 16), 270 * 16);
}

void MinimalConnectControl::paintLabel(QPainter& painter, const Content& content, const Layout& layout) const
{
    painter.setFont(labelFont());
    painter.setPen(QColor::fromRgba(HomeTexts::pillInk(isEnabled())));
    painter.drawText(layout.label, Qt::AlignLeft | Qt::AlignVCenter,
                     HomeTexts::pillLabel(content.busy, content.connected));
}

void MinimalConnectControl::paintDot(QPainter& painter, const Layout& layout) const
{
    const HomeTexts::PulseLook look = HomeTexts::pulseLook(m_pulseValue);
    m_paintedPulseStep = pulseStep(m_pulseValue);
    painter.save();
    painter.setOpacity(painter.opacity() * look.opacity);
    painter.translate(layout.dot.center());
    painter.scale(look.scale, look.scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(Theme::kAccentRed));
    painter.drawEllipse(QPointF(0, 0), Theme::kPill.dot / 2, Theme::kPill.dot / 2);
    painter.restore();
}

QRect MinimalConnectControl::dotArea() const
{
    return m_layout.dot.adjusted(-2, -2, 2, 2).toAlignedRect();
}

void MinimalConnectControl::paintEvent(QPaintEvent* event)
{
    // A paint over the dot and more than it (a video frame's) carries the pulse along.
    if (event->rect() != dotArea() && event->rect().contains(dotArea()))
        carryPulse();
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = pill.height() / 2;
    const qreal ratio = devicePixelRatioF();
    QPainter painter(this);
    // The fill, then the outline over it, each a layer of its own.
    m_fill.draw(painter, rect(), size(), ratio, true, [&](QPainter& layer) {
        QLinearGradient fill(pill.topLeft(), pill.bottomLeft());
        fill.setColorAt(0, QColor::fromRgba(Theme::kPillFill));
        fill.setColorAt(1, QColor::fromRgba(Theme::kPillFillBottom));
        layer.setPen(Qt::NoPen);
        layer.setBrush(fill);
        layer.drawRoundedRect(pill, radius, radius);
    });
    m_outline.draw(painter, rect(), size(), ratio, true, [&](QPainter& layer) {
        layer.setPen(QPen(QColor::fromRgba(Theme::kPillOutline), 1));
        layer.setBrush(Qt::NoBrush);
        layer.drawRoundedRect(pill, radius, radius);
    });
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(Theme::kPillPressInk));
        painter.drawRoundedRect(pill, radius, radius);
    }

    if (m_swap->state() == QAbstractAnimation::Running) {
        Paint::crossFadeWithScale(
            painter, rect(), m_swap->currentValue().toReal(),
            [&](QPainter& p) { paintContent(p, m_previous); },
            [&](QPainter& p) { paintContent(p, m_content); });
    } else {
        // The label stays as it is from one video frame to the next. The mark is drawn
        // straight onto the frame: the icon's glyph comes out other than on a clear layer.
        paintMark(painter, m_content, m_layout);
        m_label.draw(painter, rect(), size(), ratio, {m_content, isEnabled()},
                     [&](QPainter& p) { paintLabel(p, m_content, m_layout); });
        paintDot(painter, m_layout);
    }
    if (showsFocusRing())
        FocusRing::paint(painter, QRectF(rect()), radius + 0.5);
}
