/*
 * Tests the window chrome widgets, with Qt Test sending the events and GoogleTest checking the
 * results: the accent lookup, the wordmark's text runs, the title-bar window button, the desktop
 * shell, the page cross-fade curves and the notification bar. The shell tests share ShellFixture.
 * Its page factory builds CountingPage instances, and its onPageChanged callback stores the new
 * index in the fixture's ShellInputs and passes them back through apply. A navigation click
 * therefore travels from the button to the callback to apply before any page changes. Durations
 * are constructor arguments, kept at zero or tens of milliseconds so timed behaviour finishes
 * quickly, and widgets are found by object name.
 */
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/window/desktop_shell.h"
#include "ui/window/icon_button.h"
#include "ui/window/notification_bar.h"
#include "ui/window/page_transition.h"
#include "ui/window/shell_page.h"
#include "ui/window/window_button.h"
#include "ui/window/window_top_bar.h"
#include "ui/window/zykvorn_wordmark.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Indices 0, 5, −1 and 1000 must all give the same colour, so a stored index that is negative or
// far past the palette still yields a colour instead of failing; streaming the index into the
// failure names the case that broke.
TEST(Accent, AnyStoredIndexGivesThePaletteEntry)
{
    for (qint64 index : {0, 5, -1, 1000})
        EXPECT_EQ(Theme::accent(index), 0xFF161616u) << index;
}

TEST(Wordmark, ThreeRunsOfTheProductName)
{
    // Exactly three runs in this order, with the dot as a run of its own between the two halves of
    // the name.
    EXPECT_EQ(ZykvornWordmark::runs(), (QStringList{"zyk", ".", "vorn"}));
}

TEST(WindowButton, HoverSwapsTheDotForTheGlyph)
{
    int presses = 0;
    // The button is built with no parent, a callback that counts presses, and both durations at
    // zero, so the hover swap needs no animation time.
    WindowButton button(
        Icons::kClose, true, QStringLiteral("Закрыть"), [&] { ++presses; }, nullptr, 0ms, 0ms);
    button.show();
    // The dot and the glyph are found by object name, so renaming either child inside WindowButton
    // breaks this test before any hover is tried.
    auto* dot = button.findChild<QWidget*>(QStringLiteral("window-dot"));
    auto* glyph = button.findChild<QWidget*>(QStringLiteral("window-glyph"));
    ASSERT_TRUE(dot && glyph);
    EXPECT_TRUE(dot->isVisible());
    EXPECT_FALSE(glyph->isVisible());

    // An enter event sent straight to the button sets its hover state without a real pointer; the
    // same point serves as local, scene and global position.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    // qWaitFor keeps processing events while it polls, so any queued update from the enter event
    // runs before the swap is judged.
    EXPECT_TRUE(QTest::qWaitFor([&] { return glyph->isVisible() && !dot->isVisible(); }));
    // Fully opaque red while hovered.
    QImage hovered = button.grab().toImage();
    EXPECT_EQ(hovered.pixelColor(3, button.height() / 2).alpha(), 255);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dot->isVisible() && !glyph->isVisible(); }));

    // The click comes after the leave, so it shows the button still presses when not hovered; the
    // callback must run exactly once.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

// A page that only counts how often the shell applies inputs to it, in a counter owned by the
// caller. Index 0 is named home and every other index settings, which is how the tests tell from
// objectName which page the shell holds.
class CountingPage : public ShellPage {
public:
    CountingPage(int index, QWidget* parent, int& applied)
        : ShellPage(parent)
        , m_applied(applied)
    {
        setObjectName(index == 0 ? QStringLiteral("home") : QStringLiteral("settings"));
    }
    void apply(const ShellInputs&) override { ++m_applied; }

private:
    // Refers to ShellFixture::applied, which is declared before the shell in the fixture and so
    // outlives it.
    int& m_applied;
};

struct ShellFixture {
    // The shell is built in the member initialiser and its lambdas capture this. They reach
    // applied, minimized, closed and inputs, which are declared before shell and are therefore
    // already constructed when the shell's constructor runs.
    explicit ShellFixture(std::chrono::milliseconds transition = 0ms)
        : shell([this](int index, QWidget* parent) { return new CountingPage(index, parent, applied); },
                {.onPageChanged =
                     [this](int index) {
                         // The only place pageIndex changes: the shell reports the chosen index,
                         // and the fixture stores it and hands the inputs back, the way a
                         // controller owning the state would.
                         inputs.pageIndex = index;
                         shell.apply(inputs);
                     },
                 .onMinimize = [this] { ++minimized; },
                 .onClose = [this] { ++closed; }},
                nullptr, transition)
    {
        // At 760 pixels wide the right title capsule sits at x 664; the capsule test adds the 240
        // pixels of its later widening to that.
        shell.resize(760, 580);
        // The first apply comes before show, with pageIndex still 0, so the shell is on the home
        // page when it first appears.
        shell.apply(inputs);
        shell.show();
    }
    // Looked up on every call rather than cached, so the tests always get the button the shell
    // currently holds.
    IconButton* navigation() { return shell.findChild<IconButton*>(QStringLiteral("navigation-button")); }
    QWidget* background()
    {
        // Returns null when no home background exists under the shell.
        return shell.findChild<QWidget*>(QStringLiteral("full-window-home-video-background"));
    }

    int applied = 0;
    int minimized = 0;
    int closed = 0;
    ShellInputs inputs;
    // Declared last, so every member its callbacks touch is constructed before it and destroyed
    // after it.
    DesktopShell shell;
};

TEST(DesktopShell, NavigationSwitchesPageGlyphTooltipAndBackground)
{
    ShellFixture f;
    IconButton* navigation = f.navigation();
    ASSERT_TRUE(navigation);
    // On the home page the navigation button offers the settings: the tune glyph and the settings
    // tooltip.
    EXPECT_EQ(navigation->glyph(), Icons::kTune);
    EXPECT_EQ(navigation->toolTip(), QStringLiteral("Настройки"));
    EXPECT_EQ(f.shell.page()->objectName(), QStringLiteral("home"));
    // A QPointer clears itself if the widget is deleted, so the later isNull check tells a hidden
    // background apart from a destroyed one.
    QPointer<QWidget> firstBackground = f.background();
    ASSERT_TRUE(firstBackground);

    // With the fixture's zero transition the switch completes inside the click, which is why the
    // page index, glyph and visible page are checked without waiting.
    QTest::mouseClick(navigation, Qt::LeftButton);
    EXPECT_EQ(f.inputs.pageIndex, 1);
    // On the settings page the same button turns into Back, with the back-arrow glyph and the Back
    // tooltip.
    EXPECT_EQ(navigation->glyph(), Icons::kArrowBack);
    EXPECT_EQ(navigation->toolTip(), QStringLiteral("Назад"));
    EXPECT_EQ(f.shell.page()->objectName(), QStringLiteral("settings"));
    EXPECT_TRUE(f.shell.page()->isVisible());
    // The video background is hidden at once while the settings page is shown, and kept
    // with its player for the return.
    ASSERT_FALSE(firstBackground.isNull());
    EXPECT_FALSE(firstBackground->isVisible());

    // The same button now asks for page 0, and the callback sets it through apply as before.
    QTest::mouseClick(navigation, Qt::LeftButton);
    EXPECT_EQ(f.inputs.pageIndex, 0);
    EXPECT_EQ(navigation->toolTip(), QStringLiteral("Настройки"));
    // Back home, the same background shows again.
    EXPECT_EQ(f.background(), firstBackground.data());
    EXPECT_TRUE(firstBackground->isVisible());
}

TEST(DesktopShell, SwitchCrossFadesWhileTheNewPageWaits)
{
    // A 40 ms transition keeps the cross-fade running long enough to see its middle state straight
    // after the click.
    ShellFixture f(40ms);
    QTest::mouseClick(f.navigation(), Qt::LeftButton);
    PageTransition* transition = f.shell.transition();
    EXPECT_TRUE(transition->running());
    EXPECT_TRUE(transition->isVisible());
    // While the transition runs, the new page stays hidden and the transition widget is shown;
    // once it stops, the page shows and the transition widget hides.
    EXPECT_FALSE(f.shell.page()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !transition->running(); }));
    EXPECT_TRUE(f.shell.page()->isVisible());
    EXPECT_FALSE(transition->isVisible());
}

TEST(DesktopShell, SameValuesReachThePageOnlyThroughTheShellCaller)
{
    ShellFixture f;
    // Taken after the fixture's own first apply, so only the apply below is counted.
    const int before = f.applied;
    f.inputs.home.sessionClock = QStringLiteral("00:00:01");
    // One apply with a changed home field must reach the page exactly once: the shell forwards the
    // call rather than dropping or repeating it.
    f.shell.apply(f.inputs);
    EXPECT_EQ(f.applied, before + 1);
}

TEST(DesktopShell, WindowButtonsReachTheirActions)
{
    ShellFixture f;
    // Both title-bar buttons are found by object name anywhere under the shell; each click must
    // reach its own callback once and no other.
    auto* minimize = f.shell.findChild<WindowButton*>(QStringLiteral("window-minimize"));
    auto* close = f.shell.findChild<WindowButton*>(QStringLiteral("window-close"));
    ASSERT_TRUE(minimize && close);
    QTest::mouseClick(minimize, Qt::LeftButton);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(f.minimized, 1);
    EXPECT_EQ(f.closed, 1);
}

TEST(DesktopShell, CapsulesKeepTheirDesignPlaceRelativeToTheWindowEdges)
{
    ShellFixture f;
    auto* left = f.shell.findChild<QWidget*>(QStringLiteral("title-capsule-left"));
    auto* right = f.shell.findChild<QWidget*>(QStringLiteral("title-capsule-right"));
    ASSERT_TRUE(left && right);
    // At 760 wide the left capsule sits 25 in and 16 down, and the right one at 664. Widening to
    // 1000 leaves the left one in place and moves the right one by exactly the added 240, so it
    // keeps its distance from the right edge.
    EXPECT_EQ(left->mapTo(&f.shell, QPoint()), QPoint(25, 16));
    EXPECT_EQ(right->mapTo(&f.shell, QPoint()), QPoint(664, 16));
    // Positions are read straight after resize, so the shell must lay out its capsules while
    // handling the resize rather than later.
    f.shell.resize(1000, 700);
    EXPECT_EQ(left->mapTo(&f.shell, QPoint()), QPoint(25, 16));
    EXPECT_EQ(right->mapTo(&f.shell, QPoint()), QPoint(664 + 240, 16));
}

TEST(PageTransition, PagesFadeAndShiftByTheirCurves)
{
    // At t = 0 the incoming page is transparent and shifted by 0.012; at t = 1 it is opaque and
    // unshifted. The outgoing page runs the other way, ending transparent with the same 0.012
    // shift.
    EXPECT_DOUBLE_EQ(PageTransition::incomingPose(0).opacity, 0);
    EXPECT_DOUBLE_EQ(PageTransition::incomingPose(0).offset, 0.012);
    EXPECT_DOUBLE_EQ(PageTransition::incomingPose(1).opacity, 1);
    EXPECT_DOUBLE_EQ(PageTransition::incomingPose(1).offset, 0);
    EXPECT_DOUBLE_EQ(PageTransition::outgoingPose(0).opacity, 1);
    EXPECT_DOUBLE_EQ(PageTransition::outgoingPose(1).opacity, 0);
    EXPECT_DOUBLE_EQ(PageTransition::outgoingPose(1).offset, 0.012);
    // Ease-out for the incoming page, ease-in for the outgoing one: at the midpoint the
    // new page is mostly in and the old one mostly gone.
    EXPECT_NEAR(PageTransition::incomingPose(0.5).opacity, 0.875, 1e-9);
    EXPECT_NEAR(PageTransition::outgoingPose(0.5).opacity, 0.125, 1e-9);
}

// A message too long for one line of the bar at the card's width. It contains a path with slashes,
// which the wrapping test uses for breaks after a "/".
QString longMessage()
{
    return QStringLiteral("Xray не найден. Установи Xray (программа xray в PATH или в /usr/local/bin) "
                          "или укажи путь к нему в xray_path файла settings.json.");
}

TEST(NotificationBar, OneMessageAtATimeInOrder)
{
    QWidget card;
    card.resize(748, 568);
    // A 30 ms display time lets three queued messages go by within a second.
    NotificationBar bar(&card, 30ms);
    card.show();
    bar.post(QStringLiteral("первое"));
    bar.post(QStringLiteral("второе"));
    bar.post(QStringLiteral("третье"));
    // Only the first post shows at once; the other two wait in order, so waiting() counts 2.
    EXPECT_EQ(bar.message(), QStringLiteral("первое"));
    EXPECT_EQ(bar.waiting(), 2);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.message() == QStringLiteral("второе"); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.message() == QStringLiteral("третье"); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.isVisible(); }));
    // Once the last message expires, the bar hides and message() is a null string, not merely an
    // empty one.
    EXPECT_TRUE(bar.message().isNull());
    // Floating above the bottom edge, inside the card.
    bar.post(QStringLiteral("ещё"));
    // bottom() is the last pixel row, so staying below card.height() − 1 leaves a gap under the
    // bar; a left edge above 0 keeps it inset from the side.
    EXPECT_LT(bar.geometry().bottom(), card.height() - 1);
    EXPECT_GT(bar.geometry().left(), 0);
}

// A message is never cut while the card holds it: it is as wide as its text, or wrapped at
// words to as many lines as it needs, up to below the title bar; only what does not fit
// into the whole card is cut. The page learns how much of its bottom the bar covers.
TEST(NotificationBar, WrapsToAsManyLinesAsTheCardHoldsAndSaysWhatItCovers)
{
    QWidget card;
    card.resize(748, 568);
    // At 30 s no message expires during the test, so the clicks below are what move the queue on.
    NotificationBar bar(&card, 30s);
    QList<int> covered;
    // Every coveredChanged value is kept so the test can check both how many were sent and the
    // latest one.
    QObject::connect(&bar, &NotificationBar::coveredChanged, &card, [&](int pixels) { covered << pixels; });
    card.show();
    // The 13-point text font the bar is expected to measure with, so widths are compared like for
    // like.
    const QFontMetricsF metrics(Fonts::text(13));

    const QString fits = QStringLiteral("Xray подключён, но системный proxy не изменён.");
    bar.post(fits);
    ASSERT_EQ(bar.lines(), QStringList{fits});
    // 18 pixels of padding on each side: the text area is the bar's width less 36, and a one-line
    // message must fit in it whole.
    EXPECT_GE(bar.width() - 2 * 18, metrics.horizontalAdvance(fits)) << "the box holds the whole line";
    ASSERT_EQ(covered.size(), 1);
    // The covered height runs from the bar's top to the card's bottom, so it includes the gap
    // under the bar; one post gives one signal.
    EXPECT_EQ(covered.last(), card.height() - bar.geometry().top()) << "the bar and the gap below it";

    const QString longer = longMessage();
    bar.post(longer);
    // Posting while a message shows only queues the new one; the click dismisses the current
    // message so the long one becomes current.
    QTest::mouseClick(&bar, Qt::LeftButton);
    ASSERT_EQ(bar.message(), longer);
    EXPECT_GT(bar.lines().size(), 1);
    // Joining the lines with single spaces gives back the message, so at this width every break
    // falls at a space and no word is dropped.
    EXPECT_EQ(bar.lines().join(u' '), longer) << "every word is shown";
    // The bar keeps at least 24 pixels clear of each side of the card, and every line fits inside
    // its padding.
    EXPECT_LE(bar.width(), card.width() - 2 * 24);
    for (const QString& line : bar.lines())
        EXPECT_LE(metrics.horizontalAdvance(line), bar.width() - 2 * 18) << line.toStdString();
    EXPECT_EQ(covered.last(), card.height() - bar.geometry().top()) << "a taller bar covers more";

    // Four times as long still fits the card, whole, and stays below the title bar.
    const QString fourTimes = (longer + u' ').repeated(4).trimmed();
    bar.post(fourTimes);
    QTest::mouseClick(&bar, Qt::LeftButton);
    EXPECT_GT(bar.lines().size(), 4);
    // A line may also break after a "/" of the path, so the words are compared without spaces.
    EXPECT_EQ(bar.lines().join(QString()).remove(u' '), QString(fourTimes).remove(u' '))
        << "the last clause is there too";
    // However many lines it takes, the bar's top stays at or below the title bar's height.
    EXPECT_GE(bar.geometry().top(), Theme::kWindow.topBarHeight);

    // Thirty copies are more than the card can hold, so the bar stops at maxLines lines.
    const QString tooLong = (longer + u' ').repeated(30);
    bar.post(tooLong);
    QTest::mouseClick(&bar, Qt::LeftButton);
    ASSERT_EQ(bar.lines().size(), bar.maxLines());
    // U+2026 is the horizontal ellipsis character.
    EXPECT_TRUE(bar.lines().last().endsWith(QChar(0x2026))) << "what the card cannot hold is cut at the end";
    EXPECT_GE(bar.geometry().top(), Theme::kWindow.topBarHeight);

    // With nothing queued, dismissing the last message hides the bar and the covered height falls
    // to 0.
    QTest::mouseClick(&bar, Qt::LeftButton);
    EXPECT_TRUE(bar.message().isNull());
    EXPECT_EQ(covered.last(), 0) << "a bar that is gone covers nothing";
}

TEST(NotificationBar, StaysClearOfWhatThePageKeepsFreeAndLongerMessagesStayLonger)
{
    QWidget card;
    card.resize(748, 568);
    // 4000 ms is the base display time that the duration checks below compare with.
    NotificationBar bar(&card, 4000ms);
    int clearance = 0;
    // The clearance is asked for through this callback whenever the bar is placed, so changing the
    // captured int and calling place() is enough to move the bar.
    bar.setBottomClearance([&clearance] { return clearance; });
    card.show();
    bar.post(QStringLiteral("коротко"));
    const int freeBottom = bar.geometry().bottom();
    clearance = 120;
    bar.place();
    // With 120 pixels kept free, the bar's bottom rises by exactly 120 from where it sat with
    // none.
    EXPECT_EQ(bar.geometry().bottom(), freeBottom - 120);
    EXPECT_LT(bar.geometry().bottom(), card.height() - 120);

    // A short message shows for the base time, the long one for longer, and twenty copies of it
    // for at most 15 s.
    EXPECT_EQ(bar.displayTime(QStringLiteral("коротко")), 4000ms);
    const auto longTime = bar.displayTime(longMessage());
    EXPECT_GT(longTime, 4000ms);
    EXPECT_LE(bar.displayTime(longMessage().repeated(20)), 15000ms) << "never for ever";
}

// Screen readers read an alert when it appears; its name is the message.
TEST(NotificationBar, ReadsToScreenReadersAsAnAlertNamedByItsMessage)
{
    QWidget card;
    card.resize(748, 568);
    NotificationBar bar(&card, 30s);
    card.show();
    bar.post(QStringLiteral("Xray принял конфигурацию."));
    bar.post(QStringLiteral("Не удалось подключиться: порт занят."));
    // The bar itself is the accessible object; its interface is available even while the second
    // message waits.
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("Xray принял конфигурацию."));
    QTest::mouseClick(&bar, Qt::LeftButton);
    // Once the click dismisses the first message, the same interface's name follows the new
    // current message.
    EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("Не удалось подключиться: порт занят."));
}

} // namespace
