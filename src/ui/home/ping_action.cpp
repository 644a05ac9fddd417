/*
 * Drives the latency capsule. A tap or the pinging input starts a minimum cycle on a single-shot
 * timer together with a looping hourglass animation, and the timer's end stops the animation only
 * once the check is no longer running. refreshAnimating() follows each change of animating(): it
 * creates or deletes the small glass child widget and restarts the symbol and label swap
 * animations. syncHourglass() keeps the hourglass ticking only while it is wanted, visible and
 * exposed. While a swap runs the face is painted directly; at rest it comes from the cached face
 * layer, with the speedometer drawn on top.
 */
#include "ui/home/ping_action.h"

#include "ui/easing.h"
#include "ui/fonts.h"
#include "ui/home/home_texts.h"
#include "ui/home/hourglass_painter.h"
#include "ui/icons.h"
#include "ui/paint.h"
#include "ui/widgets/focus_ring.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace {

QFont labelFont()
{
    QFont font = Fonts::text(Theme::kPing.labelPixels, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, Theme::kPing.labelSpacing);
    return font;
}

QFont resultFont()
{
    return Fonts::withTabularFigures(Fonts::text(11, QFont::DemiBold));
}

// The glass in its own widget: the action hands it the painting.
class HourglassView : public QWidget {
public:
    HourglassView(std::function<void(QPainter&)> paint, QWidget* parent)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        setObjectName(QStringLiteral("ping-hourglass"));
        // Mouse events pass through the glass to the action underneath, so a press on the glass
        // still reaches the capsule's hitButton and click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

// Each progress animation here runs from 0 to 1 over the given duration; callers that need looping
// set the loop count themselves.
QVariantAnimation* makeProgress(QObject* parent, std::chrono::milliseconds duration)
{
    auto* animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(static_cast<int>(duration.count()));
    return animation;
}

bool running(const QVariantAnimation* animation)
{
    return animation->state() == QAbstractAnimation::Running;
}

} // namespace

PingAction::PingAction(std::function<void()> onPressed, QWidget* parent, const HomeTimings& timings)
    : PaintedButton(parent, timings.pingHover)
    , m_onPressed(std::move(onPressed))
    , m_timings(timings)
    , m_cycleTimer(new QTimer(this))
    , m_symbolSwap(makeProgress(this, timings.pingSymbolSwap))
    , m_labelSwap(makeProgress(this, timings.pingLabelSwap))
{
    setObjectName(QStringLiteral("ping-action"));
    setAccessibleName(HomeTexts::pingLabel(false));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The label slot is as wide as the wider of the idle and animating labels, so neither the size
    // hint nor the capsule changes when the label swaps.
    const QFontMetricsF metrics(labelFont());
    m_labelWidth = std::max(metrics.horizontalAdvance(HomeTexts::pingLabel(false)),
                            metrics.horizontalAdvance(HomeTexts::pingLabel(true)));

    // One shot marks the end of exactly one hourglass cycle; cycleEnded then decides whether the
    // animation stops or goes on.
    m_cycleTimer->setSingleShot(true);
    m_cycleTimer->setTimerType(Qt::PreciseTimer);
    connect(m_cycleTimer, &QTimer::timeout, this, &PingAction::cycleEnded);

    // The symbol repaint covers the aligned symbol box plus a margin of 2 pixels on each side.
    const auto repaintSymbol = [this] { update(symbolRect().toAlignedRect().adjusted(-2, -2, 2, 2)); };
    connect(m_symbolSwap, &QVariantAnimation::valueChanged, this, [this, repaintSymbol] {
        // The glass widget is repainted too, because paintGlass scales and fades the entering
        // glass by the symbol swap's progress.
        repaintSymbol();
        if (m_glass)
            m_glass->update();
    });
    connect(m_labelSwap, &QVariantAnimation::valueChanged, this,
            [this] { update(capsuleRect().toAlignedRect()); });

    connect(this, &QAbstractButton::clicked, this, &PingAction::onTap);
}

PingAction::~PingAction()
{
    // The cycle timer is stopped before the hourglass, which is deleted here explicitly.
    m_cycleTimer->stop();
    delete m_hourglass;
}

QSize PingAction::sizeHint() const
{
    const qreal width = Theme::kPing.paddingLeft + Theme::kPing.hourglass.width() + Theme::kPing.gap +
                        m_labelWidth + Theme::kPing.paddingRight;
    // The capsule height plus room for a result line both above and below, so that the capsule
    // stays vertically centred while the result sits under it.
    const qreal height =
        Theme::kPing.capsuleHeight + 2 * (Theme::kPing.resultGap + Theme::kPing.resultHeight);
    return QSizeF(width, height).toSize();
}

QRectF PingAction::capsuleRect() const
{
    // The capsule is centred vertically: top = (height − capsuleHeight) / 2.
    const qreal top = (height() - Theme::kPing.capsuleHeight) / 2.0;
    return QRectF(0, top, width(), Theme::kPing.capsuleHeight);
}

QRectF PingAction::symbolRect() const
{
    const QRectF capsule = capsuleRect();
    const QSizeF box = Theme::kPing.hourglass;
    // The top is rounded to a whole pixel, so the glass widget's aligned geometry matches where
    // paintFace draws the symbol.
    return QRectF(QPointF(Theme::kPing.paddingLeft, qRound(capsule.center().y() - box.height() / 2)), box);
}

bool PingAction::hourglassRunning() const
{
    return m_hourglass && running(m_hourglass);
}

void PingAction::setInputs(bool enabled, bool pinging, std::optional<qint64> lastRttMs)
{
    // Each input is compared with its stored value, and a single update covers any number of
    // changes; a call with all inputs unchanged does nothing.
    bool changed = false;
    if (enabled != m_enabled) {
        m_enabled = enabled;
        // m_enabled is kept alongside the widget state because it also keys the face layer and
        // picks the label colour.
        setEnabled(enabled);
        changed = true;
    }
    if (lastRttMs != m_lastRttMs) {
        m_lastRttMs = lastRttMs;
        changed = true;
    }
    if (pinging != m_pinging) {
        m_pinging = pinging;
        // A new check restarts the minimum cycle; the end of one lets a last cycle run.
        if (pinging)
            startAnimation();
        else
            finishAfterMinimumCycle();
        changed = true;
    }
    if (changed)
        update();
}

void PingAction::onTap()
{
    // A tap is ignored while the action is disabled, while a check runs, or while an earlier cycle
    // still spins, so repeated taps start at most one check.
    if (!m_enabled || m_pinging || m_spinning)
        return;
    // The animation starts before the callback, so the hourglass appears at once instead of
    // waiting for the pinging input to arrive.
    startAnimation();
    update();
    // The check runs on its own; it reports back through the next inputs.
    if (m_onPressed)
        m_onPressed();
}

void PingAction::startAnimation()
{
    // Stopping first makes every start give a full cycle counted from now.
    m_cycleTimer->stop();
    m_spinning = true;
    if (!m_hourglass) {
        // The hourglass loops forever; each tick repaints the glass widget only when
        // hourglassNeedsRepaint reports a difference from the last painted value.
        m_hourglass = makeProgress(this, m_timings.hourglassCycle);
        m_hourglass->setLoopCount(-1);
        connect(m_hourglass, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_hourglassValue = value.toReal();
            if (m_glass && hourglassNeedsRepaint(m_paintedValue, m_hourglassValue))
                m_glass->update();
        });
    }
    // A glass already turning keeps turning from where it is.
    if (!m_hourglassWanted) {
        m_hourglassWanted = true;
        // Coming from rest, the glass restarts at 0 even if it was left in the end pose of 1.0.
        m_hourglass->stop();
        m_hourglassValue = 0;
    }
    syncHourglass();
    m_cycleTimer->start(m_timings.hourglassCycle);
    // m_spinning is now true, so this may swap the face over to the animating look.
    refreshAnimating();
}

// Example: if a check ends half a cycle in, the timer is still active and the animation stops at
// the end of that first cycle; if it ends after the cycle has run out, the timer is idle and one
// more full cycle runs.
void PingAction::finishAfterMinimumCycle()
{
    // A pending cycle ends the animation by itself; otherwise one more full cycle runs.
    if (!m_cycleTimer->isActive())
        startAnimation();
}

void PingAction::cycleEnded()
{
    // While pinging, the timer is not restarted; the glass keeps looping until setInputs reports
    // the end of the check and finishAfterMinimumCycle starts a last cycle.
    if (m_pinging)
        return; // the end of the check ends the animation
    m_spinning = false;
    m_hourglassWanted = false;
    if (m_hourglass)
        m_hourglass->stop();
    // The end pose: turned over, the sand at the top again.
    m_hourglassValue = 1.0;
    // animating() is now false, so refreshAnimating deletes the glass and swaps back to the
    // speedometer.
    refreshAnimating();
    update();
}

void PingAction::refreshAnimating()
{
    const bool now = animating();
    // Only a change of animating() acts; repeated calls with the same state leave the swaps alone.
    if (now == m_shownAnimating)
        return;
    m_shownAnimating = now;
    if (now) {
        // The glass is painted at full amount here; paintGlass applies the swap's scale and fade
        // itself.
        m_glass = new HourglassView([this](QPainter& painter) { paintGlass(painter, 1); }, this);
        m_glass->setGeometry(symbolRect().toAlignedRect());
        m_glass->show();
    } else {
        delete m_glass;
        m_glass = nullptr;
    }
    setAccessibleName(HomeTexts::pingLabel(now));
    // Stopping before starting restarts each swap from 0, even when a swap in the other direction
    // was still under way.
    m_symbolSwap->stop();
    m_symbolSwap->start();
    m_labelSwap->stop();
    m_labelSwap->start();
    update();
    emit animatingChanged(now);
}

void PingAction::syncHourglass()
{
    if (!m_hourglass)
        return;
    // The hourglass ticks only while it is wanted, visible and exposed. Otherwise a wanted one is
    // paused so that it keeps its value, and an unwanted one is stopped.
    if (m_hourglassWanted && isVisible() && m_exposed) {
        if (m_hourglass->state() == QAbstractAnimation::Paused)
            m_hourglass->resume();
        else if (m_hourglass->state() == QAbstractAnimation::Stopped)
            m_hourglass->start();
    } else if (running(m_hourglass)) {
        if (m_hourglassWanted)
            m_hourglass->pause();
        else
            m_hourglass->stop();
    }
}

void PingAction::setExposed(bool exposed)
{
    if (exposed == m_exposed)
        return;
    m_exposed = exposed;
    syncHourglass();
}

void PingAction::showEvent(QShowEvent* event)
{
    PaintedButton::showEvent(event);
    syncHourglass();
}

void PingAction::hideEvent(QHideEvent* event)
{
    PaintedButton::hideEvent(event);
    syncHourglass();
}

void PingAction::resizeEvent(QResizeEvent* event)
{
    PaintedButton::resizeEvent(event);
    if (m_glass)
        m_glass->setGeometry(symbolRect().toAlignedRect());
}

bool PingAction::hitButton(const QPoint& pos) const
{
    // Only the capsule takes presses; the result line's space around it does not.
    return capsuleRect().contains(pos);
}

void PingAction::paintGlass(QPainter& painter, qreal amount) const
{
    // In the glass widget's own coordinates; the swap brings it in scaled and faded.
    if (running(m_symbolSwap) && m_shownAnimating)
        amount *= Easing::outCubic(m_symbolSwap->currentValue().toReal());
    if (amount <= 0)
        return;
    const QSizeF box = Theme::kPing.hourglass;
    painter.setOpacity(painter.opacity() * amount);
    // Translating to the centre, scaling, then translating back shrinks the glass about its own
    // centre.
    painter.translate(box.width() / 2, box.height() / 2);
    painter.scale(amount, amount);
    painter.translate(-box.width() / 2, -box.height() / 2);
    paintHourglass(painter, box, m_hourglassValue);
    // The value drawn is recorded so that later ticks can skip repaints that would change nothing.
    m_paintedValue = m_hourglassValue;
}

void PingAction::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // While a swap runs the face changes on every tick, so it is painted directly with
    // anti-aliasing instead of through the layer.
    if (running(m_symbolSwap) || running(m_labelSwap)) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintFace(painter, true);
        return;
    }
    // At rest the button looks the same from one video frame to the next. The symbol is
    // drawn straight onto the frame: the icon's glyph comes out other than on a clear layer.
    m_face.draw(painter, event->rect(), size(), devicePixelRatioF(),
                {m_enabled, m_shownAnimating, m_lastRttMs, hoverValue(), showsFocusRing()},
                [this](QPainter& p) { paintFace(p, false); });
    // While animating, the glass widget draws the symbol, so the speedometer is left out here.
    if (!m_shownAnimating)
        paintSpeedometer(painter);
}

void PingAction::paintSpeedometer(QPainter& painter) const
{
    Paint::icon(painter, Icons::kSpeed, symbolRect(), QColor::fromRgba(Theme::kPingLabel),
                Theme::kPing.iconPixels);
}

void PingAction::paintFace(QPainter& painter, bool withSymbol) const
{
    // The half-pixel inset centres the 1-pixel outline on whole pixel rows.
    const QRectF capsule = capsuleRect().adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    QColor tint = QColor::fromRgba(Theme::kPingCapsuleHover);
    // The hover tint's alpha is scaled by hoverValue(), so the capsule fills gradually as the
    // hover look rises.
    tint.setAlphaF(tint.alphaF() * hoverValue());
    painter.setPen(QPen(QColor::fromRgba(Theme::kPingCapsuleBorder), 1));
    painter.setBrush(tint);
    painter.drawRoundedRect(capsule, radius, radius);

    // Symbol: the speedometer, or the glass (drawn by its own widget while animating;
    // here only as it leaves).
    const QRectF symbol = symbolRect();
    // With no swap running, the symbol is taken as fully swapped (1.0).
    const qreal symbolT = running(m_symbolSwap) ? m_symbolSwap->currentValue().toReal() : 1.0;
    const auto speedometer = [&](QPainter& p) { paintSpeedometer(p); };
    const auto leavingGlass = [&](QPainter& p) {
        p.translate(symbol.topLeft());
        paintHourglass(p, symbol.size(), m_hourglassValue);
    };
    // While entering, only the speedometer is handed over here, because the glass widget draws the
    // incoming glass; while leaving, the glass and the speedometer are crossfaded here.
    if (withSymbol && m_shownAnimating)
        Paint::crossFadeWithScale(painter, symbol, symbolT, speedometer, {});
    else if (withSymbol)
        Paint::crossFadeWithScale(painter, symbol, symbolT, leavingGlass, speedometer);

    // Label: the same fade and scale, at constant speed.
    const qreal labelT = running(m_labelSwap) ? m_labelSwap->currentValue().toReal() : 1.0;
    const QFontMetricsF metrics(labelFont());
    painter.setFont(labelFont());
    painter.setPen(QColor::fromRgba(HomeTexts::pingLabelColor(m_enabled)));
    const qreal labelLeft = symbol.right() + Theme::kPing.gap;
    const auto label = [&](bool animatingLabel, qreal amount) {
        if (amount <= 0)
            return;
        const QString text = HomeTexts::pingLabel(animatingLabel);
        // The text box is 2 pixels wider than the text's advance.
        const QRectF box(labelLeft, capsule.top(), metrics.horizontalAdvance(text) + 2, capsule.height());
        painter.save();
        painter.setOpacity(painter.opacity() * amount);
        painter.translate(box.center());
        painter.scale(amount, amount);
        painter.translate(-box.center());
        Paint::text(painter, box, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.restore();
    };
    // The old label fades and shrinks as the new one grows: at labelT 0.25 the old label is drawn
    // at 0.75 opacity and scale, the new one at 0.25.
    label(!m_shownAnimating, 1 - labelT);
    label(m_shownAnimating, labelT);

    // The result line is drawn only when pingResultLine yields one for this state and the last
    // result.
    if (const auto result = HomeTexts::pingResultLine(m_shownAnimating, m_lastRttMs)) {
        painter.setFont(resultFont());
        painter.setPen(QColor::fromRgba(Theme::kPingResult));
        const QRectF line(0, capsuleRect().bottom() + Theme::kPing.resultGap, width(),
                          Theme::kPing.resultHeight);
        Paint::text(painter, line, Qt::AlignHCenter | Qt::AlignVCenter, *result);
    }
    if (showsFocusRing())
        FocusRing::paint(painter, capsuleRect(), capsuleRect().height() / 2);
}
