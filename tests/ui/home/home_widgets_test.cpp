/*
 * Drives the real home widgets under the short timings and checks what they show and how they
 * react. HomePageTest builds a shown LiquidGlassHomePage whose toggle and ping callbacks only
 * count calls, pushes session states through apply, and finds the dock, pill, ping action and
 * status block to read their texts, accessibility, enabled state, layout and animation flags.
 * PaintCounter watches the pill's paint events to tell dot-only repaints from whole ones.
 * PingCycleTest drives a lone PingAction through setInputs and uses its animatingChanged signal to
 * time when the hourglass stops.
 */
#include "home_support.h"
#include "ui/glass/liquid_dock_glass_surface.h"
#include "ui/home/home_texts.h"
#include "ui/home/liquid_connection_dock.h"
#include "ui/home/liquid_glass_home_page.h"
#include "ui/home/minimal_connect_control.h"
#include "ui/home/ping_action.h"
#include "ui/home/status_block.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The page as the window shows it: a page area of the 760 × 580 window, shown, with
// callbacks that count their calls.
class HomePageTest : public ::testing::Test {
protected:
    // Fonts are registered before any widget is built. The tests below rely on the page being
    // exposed, because the pulse starts on first display.
    void SetUp() override
    {
        registerFonts();
        // The first callback counts toggles and the second counts ping requests; the third
        // argument is null.
        page = std::make_unique<LiquidGlassHomePage>([this] { ++toggles; }, [this] { ++pings; }, nullptr,
                                                     shortTimings());
        page->resize(748, 496);
        page->apply(inputs(HomeValues{}));
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    // Wraps HomeValues in ShellInputs, leaving every other input at its default.
    static ShellInputs inputs(const HomeValues& home)
    {
        ShellInputs in;
        in.home = home;
        return in;
    }
    // The clock is fixed so the shown session line can be compared with HomeTexts::sessionLine;
    // the count defaults to 12.
    void apply(bool busy, bool connected, bool pinging, qsizetype count = 12)
    {
        HomeValues home;
        home.busy = busy;
        home.connected = connected;
        home.pinging = pinging;
        home.usableNodeCount = count;
        home.sessionClock = QStringLiteral("00:14:09");
        page->apply(inputs(home));
    }

    LiquidConnectionDock* dock() const
    {
        return page->findChild<LiquidConnectionDock*>("liquid-connection-dock");
    }
    // The pill is found by object name, the ping action and status block by type alone, which
    // gives the first child of that type.
    MinimalConnectControl* pill() const { return page->findChild<MinimalConnectControl*>("connect-pill"); }
    PingAction* ping() const { return page->findChild<PingAction*>(); }
    StatusBlock* status() const { return page->findChild<StatusBlock*>(); }

    // A null point means the widget's centre. Ping taps pass the capsule's centre instead, because
    // the action's rect reaches beyond the capsule.
    static void tap(QWidget* widget, QPoint at = {})
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }

    std::unique_ptr<LiquidGlassHomePage> page;
    int toggles = 0;
    int pings = 0;
};

} // namespace

TEST_F(HomePageTest, ShowsEachSessionStateInTheStatusBlockAndThePill)
{
    struct Case {
        bool busy, connected, pinging;
        qsizetype count;
    };
    // The same eight states as the texts table.
    const Case cases[] = {{false, false, false, 12}, {true, false, false, 12}, {true, true, false, 12},
                          {false, true, false, 3},   {false, false, true, 12}, {false, true, true, 1},
                          {true, false, true, 0},    {false, false, false, 0}};
    ASSERT_NE(dock(), nullptr);
    ASSERT_NE(pill(), nullptr);
    for (const Case& c : cases) {
        // Flags print as digits, so a failure reads as, for example, "100 12".
        SCOPED_TRACE(testing::Message() << c.busy << c.connected << c.pinging << " " << c.count);
        apply(c.busy, c.connected, c.pinging, c.count);
        // The widgets are compared with the HomeTexts functions rather than literals, so this test
        // checks only that the widgets follow them.
        EXPECT_EQ(status()->statusText(), HomeTexts::statusLine(c.busy, c.pinging, c.connected, c.count));
        EXPECT_EQ(status()->serversText(), HomeTexts::serversLine(c.count));
        EXPECT_EQ(status()->sessionText(), HomeTexts::sessionLine(c.connected, QStringLiteral("00:14:09")));
        EXPECT_EQ(status()->dotColor(), HomeTexts::statusDotColor(c.connected));

        // What assistive technology reads: a button with the label and the enabled flag.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(pill());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_EQ(node->text(QAccessible::Name), HomeTexts::pillAccessibleName(c.busy, c.connected));
        // Accessibility reports a disabled state, so it is inverted before the comparison.
        EXPECT_EQ(!node->state().disabled, HomeTexts::pillEnabled(c.busy, c.pinging));
        EXPECT_EQ(pill()->isEnabled(), !c.busy && !c.pinging);
        // The ping action is usable whenever no connect or disconnect runs.
        EXPECT_EQ(ping()->isEnabled(), !c.busy);
    }
}

TEST_F(HomePageTest, TapsOnADisabledPillOrPingActionCallNothing)
{
    // Busy greys both the pill and the ping action, so neither tap may reach a callback.
    apply(true, false, false);
    tap(pill());
    tap(ping(), ping()->capsuleRect().center().toPoint());
    apply(false, false, true); // a latency check runs: the pill is grey
    tap(pill());
    // Connected while pinging greys the pill too.
    apply(false, true, true);
    tap(pill());
    EXPECT_EQ(toggles, 0);
    EXPECT_EQ(pings, 0);

    // With every flag clear each tap toggles once, and again once connected.
    apply(false, false, false);
    tap(pill());
    EXPECT_EQ(toggles, 1);
    apply(false, true, false);
    tap(pill());
    EXPECT_EQ(toggles, 2);
}

TEST_F(HomePageTest, PingTapStartsTheGlassOnceAndRefusesMoreWhileItTurns)
{
    PingAction* action = ping();
    const QPoint capsule = action->capsuleRect().center().toPoint();
    tap(action, QPoint(capsule.x(), 1)); // above the capsule: not the action
    EXPECT_EQ(pings, 0);
    EXPECT_FALSE(action->animating());

    // The first capsule tap calls the ping callback and starts the glass turning.
    tap(action, capsule);
    EXPECT_EQ(pings, 1);
    EXPECT_TRUE(action->spinning());
    tap(action, capsule); // spinning
    // Once the controller reports pinging, taps are still refused.
    apply(false, false, true);
    tap(action, capsule); // pinging
    EXPECT_EQ(pings, 1);
}

TEST_F(HomePageTest, PillSwapsItsContentOnlyWhenBusyOrConnectedChanges)
{
    apply(false, false, false);
    ASSERT_FALSE(pill()->swapping());
    apply(false, false, true);
    EXPECT_FALSE(pill()->swapping()); // pinging alone only greys the pill
    EXPECT_FALSE(pill()->isEnabled());
    // Busy turns from false to true, which starts a content swap.
    apply(true, false, true);
    EXPECT_TRUE(pill()->swapping());
    // Waits for that swap to end, so the next assertion sees a new swap rather than the old one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pill()->swapping(); }, 2000));
    // Both busy and connected change, so the content swaps again.
    apply(false, true, false);
    EXPECT_TRUE(pill()->swapping());
}

// Counts a widget's paints: those of its whole and those of only a small part of it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget)
        : m_widget(widget)
    {
        // The counter filters the widget's events without owning it; it must not outlive the
        // widget.
        widget->installEventFilter(this);
    }
    int whole = 0;
    int parts = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            const QRect painted = static_cast<QPaintEvent*>(event)->rect();
            // A paint rect narrower than half the widget counts as a part (the dot), anything
            // wider as whole. For a 200-pixel-wide pill, a 12-pixel rect goes to parts and a
            // 200-pixel one to whole.
            ++(painted.width() * 2 < m_widget->width() ? parts : whole);
        }
        // Returns false so the widget still paints.
        return false;
    }

private:
    QWidget* m_widget;
};

TEST_F(HomePageTest, ThePulseRepaintsTheDotAloneOnlyWhenNothingElseRepaintsThePill)
{
    // The pulse is already running because SetUp showed the page.
    ASSERT_TRUE(pill()->pulseRunning());
    PaintCounter counter(pill());
    // Nothing else moves: the dot is repainted on its own, again and again.
    QTest::qWait(300);
    // With a 40 ms pulse, 300 ms should give well over five dot-only paints.
    EXPECT_GT(counter.parts, 5);
    // Repainted whole at a video's pace, the pill carries its dot along.
    QTimer frames;
    // A 40 ms timer repaints the whole pill, in place of a page that is already repainting it.
    QObject::connect(&frames, &QTimer::timeout, pill(), [this] { pill()->update(); });
    frames.start(40);
    QTest::qWait(150);
    // Lets the frames settle before zeroing the counts, so only the carried phase is measured.
    counter.parts = 0;
    counter.whole = 0;
    // Meanwhile the pulse's own animation rests, and the pulse still moves with the clock.
    const qreal before = *pill()->pulseValue();
    bool rested = true;
    qreal furthest = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400) {
        QTest::qWait(10);
        // pulseTicking must stay false for the whole 400 ms, yet the value must move more than
        // 0.2, so the pulse advances through the whole paints alone.
        rested = rested && !pill()->pulseTicking();
        furthest = std::max(furthest, std::abs(*pill()->pulseValue() - before));
    }
    EXPECT_TRUE(rested);
    EXPECT_TRUE(pill()->pulseRunning());
    EXPECT_GT(furthest, 0.2);
    EXPECT_GT(counter.whole, 5);
    // One stray dot paint is tolerated.
    EXPECT_LE(counter.parts, 1);
    // Out of sight it stops, carried or not, and comes back carried by the paints.
    pill()->setExposed(false);
    // Hiding the pill stops the pulse, and its value must stay frozen for 100 ms.
    EXPECT_FALSE(pill()->pulseRunning());
    const qreal stopped = *pill()->pulseValue();
    QTest::qWait(100);
    EXPECT_EQ(*pill()->pulseValue(), stopped);
    pill()->setExposed(true);
    // Once exposed again, the pulse's own animation ticks even while frames still arrive.
    EXPECT_TRUE(pill()->pulseTicking());
    frames.stop();
    // Once the frames stop, the dot goes on by itself.
    QTest::qWait(150);
    // After the frames stop, the pulse keeps ticking and goes back to repainting the dot alone.
    EXPECT_TRUE(pill()->pulseTicking());
    counter.parts = 0;
    QTest::qWait(300);
    EXPECT_GT(counter.parts, 5);
}

TEST_F(HomePageTest, PulseStartsOnFirstDisplayAndRunsForwardAndBackWithinItsBounds)
{
    // Showing the pill is enough for the pulse to have a value.
    ASSERT_TRUE(pill()->pulseValue().has_value());
    EXPECT_TRUE(pill()->pulseRunning());
    qreal low = 1, high = 0;
    QElapsedTimer clock;
    clock.start();
    // 40 ms each way: in 400 ms the pulse goes up and down several times.
    while (clock.elapsed() < 400) {
        QTest::qWait(3);
        const qreal v = *pill()->pulseValue();
        // Every sampled value stays within 0 to 1, and its look stays within the opacity bounds.
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 1);
        const HomeTexts::PulseLook look = HomeTexts::pulseLook(v);
        ASSERT_GE(look.opacity, 0.58);
        ASSERT_LE(look.opacity, 0.80);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // A minimum under 0.3 and a maximum over 0.7 show the pulse went both ways.
    EXPECT_LT(low, 0.3);
    EXPECT_GT(high, 0.7);

    // A pill never shown has no pulse; a new one (the page made anew) starts from 0.
    MinimalConnectControl fresh({}, nullptr, shortTimings());
    EXPECT_FALSE(fresh.pulseValue().has_value());
    HomeTimings slow = shortTimings();
    // A 4000 ms pulse barely moves in 20 ms, so a value under 0.1 shows the pulse started at 0.
    slow.pulse = 4000ms;
    MinimalConnectControl later({}, nullptr, slow);
    later.show();
    ASSERT_TRUE(later.pulseValue().has_value());
    QTest::qWait(20);
    EXPECT_LT(*later.pulseValue(), 0.1);
}

TEST_F(HomePageTest, AnimationsStopWhileThePageIsHidden)
{
    // The tap starts the glass, and pinging keeps the check going, so both animations run.
    tap(ping(), ping()->capsuleRect().center().toPoint());
    apply(false, false, true);
    EXPECT_TRUE(pill()->pulseRunning());
    EXPECT_TRUE(ping()->hourglassRunning());

    page->hide();
    EXPECT_FALSE(pill()->pulseRunning());
    EXPECT_FALSE(ping()->hourglassRunning());
    EXPECT_TRUE(ping()->animating()); // the check still runs; only the drawing rests

    page->show();
    EXPECT_TRUE(pill()->pulseRunning());
    EXPECT_TRUE(ping()->hourglassRunning());
}

TEST_F(HomePageTest, DockStaysPinnedAndThePillCentredAtAnyWidth)
{
    // From 688 up to twice the default width, the layout must hold the same rules.
    for (int width : {688, 748, 1000, 1520}) {
        SCOPED_TRACE(width);
        page->resize(width, 496);
        // Lets the resize lay out the children before they are measured.
        QCoreApplication::processEvents();
        // panelRect is in dock coordinates; adding the dock's position moves it into its parent's,
        // which are compared here with the page's size.
        const QRect panel = dock()->panelRect().translated(dock()->pos());
        EXPECT_EQ(panel.left(), Theme::kDock.margin);
        // QRect::right() is left + width − 1, hence the − 1 before the margin comparisons.
        EXPECT_EQ(width - 1 - panel.right(), Theme::kDock.margin);
        EXPECT_EQ(496 - 1 - panel.bottom(), Theme::kDock.margin);
        EXPECT_EQ(panel.height(), Theme::kDock.height);

        const QRect pillRect(pill()->mapTo(page.get(), QPoint(0, 0)), pill()->size());
        // Within one pixel, since halving an odd size rounds.
        EXPECT_NEAR(pillRect.center().x(), panel.center().x(), 1);
        EXPECT_NEAR(pillRect.center().y(), panel.center().y(), 1);
        // The two ends keep their width at the panel's edges.
        const QRect statusRect(status()->mapTo(page.get(), QPoint(0, 0)), status()->size());
        const QRect pingRect(ping()->mapTo(page.get(), QPoint(0, 0)), ping()->size());
        EXPECT_EQ(statusRect.width(), Theme::kDock.sideWidth);
        EXPECT_EQ(statusRect.left() - panel.left(), Theme::kDock.padding.left());
        EXPECT_EQ(panel.right() - pingRect.right(), Theme::kDock.padding.right());
        // Status, pill and ping stay in order and never overlap.
        EXPECT_LT(statusRect.right(), pillRect.left());
        EXPECT_LT(pillRect.right(), pingRect.left());
    }
}

TEST_F(HomePageTest, SessionLineFollowsTheClockWhileConnected)
{
    HomeValues home;
    home.connected = true;
    home.sessionClock = QStringLiteral("00:00:01");
    page->apply(inputs(home));
    EXPECT_EQ(status()->sessionText(), QStringLiteral("СЕССИЯ 00:00:01"));
    home.sessionClock = QStringLiteral("00:00:02");
    page->apply(inputs(home));
    EXPECT_EQ(status()->sessionText(), QStringLiteral("СЕССИЯ 00:00:02"));
    // Disconnecting hides the session line whatever the clock holds.
    home.connected = false;
    home.sessionClock = QStringLiteral("00:00:00");
    page->apply(inputs(home));
    EXPECT_EQ(status()->sessionText(), std::nullopt);
}

namespace {

// The ping action alone, with a one-cycle time of 80 ms standing in for 1320 ms.
class PingCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFonts();
        // The press callback calls through onPressed, so a test can replace it after construction.
        action = std::make_unique<PingAction>([this] { onPressed(); }, nullptr, shortTimings());
        // In these tests a first argument of false leaves the action disabled, and a second of
        // true reports a running check; 87 is the last result.
        action->setInputs(true, false, 87);
        action->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(action.get()));
        // Records the elapsed time when animating turns off; endedAt stays −1 until then.
        QObject::connect(action.get(), &PingAction::animatingChanged, [this](bool on) {
            if (!on)
                endedAt = clock.elapsed();
        });
        // The clock starts last, just before the test body.
        clock.start();
    }

    void tap()
    {
        QTest::mouseClick(action.get(), Qt::LeftButton, {}, action->capsuleRect().center().toPoint());
    }
    void waitForEnd()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return endedAt >= 0; }, 5000));
    }
    QWidget* glass() const { return action->findChild<QWidget*>("ping-hourglass"); }

    std::function<void()> onPressed = [] {};
    std::unique_ptr<PingAction> action;
    QElapsedTimer clock;
    qint64 endedAt = -1;
    // 80 ms with the short timings.
    const qint64 cycle = shortTimings().hourglassCycle.count();
};

} // namespace

// onPressed does nothing, so no pinging follows the tap, yet the glass must turn one full 80 ms
// cycle: the end must fall between 80 and 1080 ms.
TEST_F(PingCycleTest, ACheckThatEndsAtOnceStillTurnsOneFullCycle)
{
    // The check refuses at once: pinging never reaches the action.
    tap();
    ASSERT_TRUE(action->animating());
    EXPECT_NE(glass(), nullptr);
    EXPECT_EQ(action->accessibleName(), QStringLiteral("ПРОВЕРЯЮ…"));
    waitForEnd();
    EXPECT_GE(endedAt, cycle);
    EXPECT_LT(endedAt, cycle + 1000);
    // The hourglass child exists only while the glass turns.
    EXPECT_EQ(glass(), nullptr);
    EXPECT_EQ(action->accessibleName(), QStringLiteral("ПРОВЕРИТЬ ПИНГ"));
    EXPECT_FALSE(action->hourglassRunning());
    EXPECT_DOUBLE_EQ(action->hourglassValue(), 1.0); // turned over, sand at the top
}

TEST_F(PingCycleTest, ACheckThatRisesAndFallsAtOnceStillTurnsOneFullCycle)
{
    // The check rises and falls synchronously inside the tap, before the glass has turned at all.
    onPressed = [this] {
        action->setInputs(true, true, 87);
        action->setInputs(true, false, 87);
    };
    tap();
    waitForEnd();
    EXPECT_GE(endedAt, cycle);
    EXPECT_LT(endedAt, cycle + 1000);
}

TEST_F(PingCycleTest, ALongCheckTurnsUntilItEndsAndThenOneMoreCycle)
{
    tap();
    // Reports the check running right after the tap.
    action->setInputs(true, true, 87);
    // Six cycles long (8 s against 1320 ms): the glass turns all the time.
    QElapsedTimer check;
    check.start();
    QSet<int> tenths;
    // Six cycles, 480 ms here, sampled every 5 ms.
    while (check.elapsed() < 6 * cycle) {
        QTest::qWait(5);
        ASSERT_TRUE(action->animating());
        ASSERT_NE(glass(), nullptr);
        // The value is bucketed into tenths; five distinct buckets prove the glass moved.
        tenths.insert(static_cast<int>(action->hourglassValue() * 10));
    }
    EXPECT_GE(tenths.size(), 5); // it really turned
    const qint64 checkEnded = clock.elapsed();
    // The check ends with a new result, but animating stays on for one more cycle.
    action->setInputs(true, false, 42);
    EXPECT_TRUE(action->animating());
    waitForEnd();
    // Measured from the check's end: at least one cycle, but less than 1 s beyond it.
    EXPECT_GE(endedAt - checkEnded, cycle);
    EXPECT_LT(endedAt - checkEnded, cycle + 1000);
    EXPECT_FALSE(action->animating());

    // Idle again: taps are taken.
    int presses = 0;
    onPressed = [&presses] { ++presses; };
    tap();
    EXPECT_EQ(presses, 1);
}

TEST_F(PingCycleTest, ACheckStartedElsewhereTurnsTheGlassToo)
{
    // The page made anew while a check runs, or a check started by the controller.
    action->setInputs(true, true, std::nullopt);
    EXPECT_TRUE(action->animating());
    EXPECT_TRUE(action->hourglassRunning());
    // Three cycles, 240 ms here; the glass keeps turning as long as pinging stays true.
    QTest::qWait(static_cast<int>(3 * cycle));
    EXPECT_TRUE(action->animating());
    action->setInputs(true, false, 55);
    waitForEnd();
    EXPECT_FALSE(action->animating());
}

TEST_F(PingCycleTest, BusyGreysTheLabelButHoverStillTints)
{
    // A false first argument disables the action, so the tap neither calls onPressed nor starts
    // the glass.
    action->setInputs(false, false, 87);
    EXPECT_FALSE(action->isEnabled());
    int presses = 0;
    onPressed = [&presses] { ++presses; };
    tap();
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(action->animating());

    // Enter and leave are sent straight to the action; hovered must follow them even while
    // disabled.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), action->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(action.get(), &enter);
    EXPECT_TRUE(action->hovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(action.get(), &leave);
    EXPECT_FALSE(action->hovered());
}
