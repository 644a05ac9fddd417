// The window as a keyboard and a screen reader meet it: every clickable control of each
// page and of the dialog is a button with a name that Tab reaches and Space presses; the
// settings page is used by keyboard alone; the window resizes from its edges and keeps
// to the screen; nothing animates while no one can see the window.

#include "model/app_settings.h"
#include "ui/background/home_video_background.h"
#include "ui/background/video_player.h"
#include "ui/home/liquid_glass_home_page.h"
#include "ui/home/minimal_connect_control.h"
#include "ui/home/ping_action.h"
#include "ui/latency/node_ping_results_dialog.h"
#include "ui/latency/node_ping_results_list.h"
#include "ui/settings/domain_chip.h"
#include "ui/settings/quick_settings_page.h"
#include "ui/settings/subscription_group_picker.h"
#include "ui/theme.h"
#include "ui/widgets/painted_button.h"
#include "ui/window/desktop_shell.h"
#include "ui/window/icon_button.h"
#include "ui/window/main_window.h"
#include "ui/window/window_geometry.h"
#include "ui/window/window_resize_grips.h"
#include "ui/window/window_top_bar.h"
#include "ui_test_support.h"
#include "xray/node_ping_results_holder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QMovie>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using UiTest::node;
using UiTest::waitFor;

// The three views a control can live in; TestWindow::open takes a freshly built window from home
// into either of the other two.
enum class View { Home, Settings, Dialog };

// The whole window on the offscreen platform: the real pages, the real dialog, a home
// background without video (its animation still plays), and callbacks that count.
struct TestWindow {
    // Two profiles in the groups G1 and G2, each with its own source label, the first group
    // selected, and two direct domains. The settings page therefore shows a picker with two
    // entries and one remove button per domain.
    TestWindow()
    {
        settings.profiles = {node(1, QStringLiteral("G1")), node(2, QStringLiteral("G2"))};
        settings.profiles[0].source = QStringLiteral("Основная подписка");
        settings.profiles[1].source = QStringLiteral("Запасная подписка");
        settings.selectedSubscriptionId = QStringLiteral("G1");
        settings.directDomains = {QStringLiteral("example.com"), QStringLiteral("intranet.example")};
        // The shell gets the window's page factory and callbacks that route through go and count.
        // It also gets a zero transition, so page switches finish inside apply, and a home
        // background whose player factory returns an empty pointer.
        shell = new DesktopShell([this](int index, QWidget* parent) { return makePage(index, parent); },
                                 {.onPageChanged = [this](int index) { go(index); },
                                  .onMinimize = [this] { ++minimized; },
                                  .onClose = [this] { ++closed; }},
                                 nullptr, 0ms,
                                 [](QWidget* parent) {
                                     return new HomeVideoBackground(parent, [](const QString&) {
                                         return std::unique_ptr<VideoPlayer>();
                                     });
                                 });
        // The shell fills the window with no margins, so shell and window coordinates coincide,
        // which the resize test's checks in window coordinates rely on; adding it to the layout
        // also makes the window its parent and owner.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(shell);
        window.resize(Theme::kWindow.design);
        // The first apply, on page 0, comes before show, so the home page is in place when the
        // window appears.
        shell->apply(inputs());
        window.show();
        // Focus and key events reach the widgets only in an active window, so construction waits
        // for activation and reports a failure if it never comes.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Index 0 makes the home page, whose connect and ping callbacks only count; any other index
    // makes the settings page, with operations applied straight to the settings.
    ShellPage* makePage(int index, QWidget* parent)
    {
        if (index == 0)
            return new LiquidGlassHomePage([this] { ++toggles; }, [this] { ++pings; }, parent);
        // The page's operations as a controller would take them, done at once on the
        // settings here; what they really do is the controller's, tested there.
        return new QuickSettingsPage(
            {.onImport = [this](QString text) -> QCoro::Task<bool> {
                 // Records the text, sets the summary the page shows afterwards and reapplies the
                 // inputs before reporting success.
                 imported << text;
                 importSummary =
                     QStringLiteral("1 новый узел добавлен · 0 неподдерживаемых/повторных пропущено");
                 shell->apply(inputs());
                 co_return true;
             },
             .onAddDomain = [this](const QString& typed) -> std::optional<QString> {
                 if (!typed.trimmed().isEmpty()) {
                     settings.directDomains.append(typed.trimmed());
                     shell->apply(inputs());
                 }
                 return std::nullopt;
             },
             .onRemoveDomain =
                 [this](const QString& domain) {
                     // removeOne removes only the first matching entry, and the reapply rebuilds
                     // the chips from what is left.
                     settings.directDomains.removeOne(domain);
                     shell->apply(inputs());
                 },
             .onSelectGroup =
                 [this](const QString& id) {
                     // choices counts selections so the picker test can require exactly one.
                     settings.selectSubscription(id);
                     ++choices;
                     shell->apply(inputs());
                 },
             .onRefreshGroup = [this](const QString& id) { refreshedGroups << id; },
             .onRemoveGroup =
                 [this](const QString& id) {
                     settings.removeGroup(id);
                     shell->apply(inputs());
                 },
             .onCheckConfig = [this] { ++checks; },
             .onCloseToTray = [this](bool on) { setSwitch(settings.closeToTray, on); },
             .onLoginStart = [this](bool on) { setSwitch(loginStart, on); },
             .onConnectAtStart = [this](bool on) { setSwitch(settings.connectAtStart, on); },
             .onRussianSitesDirect = [this](bool on) { setSwitch(settings.russianSitesDirect, on); }},
            parent);
    }

    // Stores the new value and pushes fresh inputs to the shell at once, so a switch's checked
    // state comes back through apply.
    void setSwitch(bool& value, bool on)
    {
        value = on;
        shell->apply(inputs());
    }

    // Builds the inputs from the window's state on every call, so each apply sees the latest
    // settings and flags.
    ShellInputs inputs()
    {
        ShellInputs in;
        in.pageIndex = pageIndex;
        in.home.usableNodeCount = settings.usableSelectedCount();
        in.home.connected = connected;
        in.home.busy = busy;
        // Settings values are filled only away from the home page. The import summary and the
        // login-start flag, kept outside AppSettings here, are laid over them.
        if (pageIndex != 0) {
            in.settings = settingsValuesOf(settings);
            in.settings.importSummary = importSummary;
            in.settings.loginStart = loginStart;
        }
        return in;
    }

    // Mirrors what a controller does on navigation: store the index, then reapply, so the shell
    // changes page only through apply.
    void go(int index)
    {
        pageIndex = index;
        shell->apply(inputs());
    }

    // Home needs nothing, and Settings navigates to page 1. Dialog opens the ping-results dialog
    // over the shell's card for the usable nodes of the selected subscription, from a holder in
    // its checking state, and does not change page.
    void open(View view)
    {
        if (view == View::Settings)
            go(1);
        if (view == View::Dialog) {
            holder = std::make_shared<NodePingResultsHolder>(
                NodePingResultsHolder::checking(settings.usableSelectedProfiles()));
            // Parented to the card and tracked through a QPointer, so dialogGone can see it
            // deleted.
            dialog = new NodePingResultsDialog(holder, QStringLiteral("Основная подписка"), shell->card());
        }
    }

    // The application's focus widget, which is null when nothing holds the focus.
    static QWidget* focused() { return QApplication::focusWidget(); }

    // The dialog deletes itself once closed.
    bool dialogGone()
    {
        return waitFor([&] {
            // DeferredDelete events are flushed on every poll, so the dialog's deleteLater takes
            // effect without a return to the top-level event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return dialog.isNull();
        });
    }

    // What a screen reader calls the widget: its accessible name where one is set (a
    // drop-down's accessible name on Linux is its current entry, with the label beside it).
    static QString nameOf(QWidget* widget)
    {
        if (!widget)
            return {};
        // An explicitly set name wins over what the accessibility bridge would report.
        if (!widget->accessibleName().isEmpty())
            return widget->accessibleName();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        return node ? node->text(QAccessible::Name) : QString();
    }

    // Presses Tab until the widget has the focus; false when the chain never gets there.
    bool tabTo(const QWidget* target)
    {
        // At most 40 presses, more than the sixteen stops of the settings page's chain, so a
        // control outside the chain fails the test instead of looping for ever; with no focus, the
        // Tab goes to the window.
        for (int i = 0; i < 40; ++i) {
            if (focused() == target)
                return true;
            QTest::keyClick(focused() ? focused() : &window, Qt::Key_Tab);
        }
        return focused() == target;
    }

    // The controls a pointer can click: the widgets shown with the pointing hand, but for
    // the group picker, a drop-down with keyboard handling of its own.
    QList<QWidget*> clickable() const
    {
        // WA_SetCursor is set only on widgets that set a cursor of their own, so children that
        // merely inherit the pointing hand are not counted.
        QList<QWidget*> found;
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->testAttribute(Qt::WA_SetCursor) &&
                widget->cursor().shape() == Qt::PointingHandCursor && !qobject_cast<QComboBox*>(widget))
                found.append(widget);
        }
        return found;
    }

    // Null while the shell shows any page other than the settings page.
    QuickSettingsPage* settingsPage() const { return qobject_cast<QuickSettingsPage*>(shell->page()); }
    IconButton* navigation() const
    {
        return shell->findChild<IconButton*>(QStringLiteral("navigation-button"));
    }

    AppSettings settings;
    int pageIndex = 0;
    bool connected = false;
    bool busy = false;
    bool loginStart = false;
    // Counters that the table's checks read to decide whether a press did what it should; every
    // TestWindow starts them at zero.
    int toggles = 0;
    int pings = 0;
    int checks = 0;
    int choices = 0;
    QStringList refreshedGroups;
    QStringList imported;
    // Empty until the first import sets it.
    std::optional<QString> importSummary;
    int minimized = 0;
    int closed = 0;
    // Kept here as well as in the dialog, which receives a shared pointer to it.
    std::shared_ptr<NodePingResultsHolder> holder;
    QPointer<NodePingResultsDialog> dialog;
    // Declared after every field the page callbacks touch, so it is destroyed first, together with
    // the shell and pages it owns.
    MainWindow window;
    // Owned by window through the layout and never deleted here.
    DesktopShell* shell;
};

// Reads through the accessibility bridge rather than widget properties, so the text is what
// assistive tools get, including names a widget works out itself.
QString accessibleText(QWidget* widget, QAccessible::Text text)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node ? node->text(text) : QString();
}

// One row of the control table. The object name and the accessible name together pick one visible
// button, since both domain remove buttons share an object name; the role defaults to Button.
struct Control {
    View view;
    const char* objectName;
    // The accessible name, and the description where the control has a tooltip.
    const char* name;
    // Null where the control has no tooltip and no description is checked.
    const char* description;
    // What a press did, read off the window afterwards.
    std::function<bool(TestWindow&)> pressed;
    QAccessible::Role role = QAccessible::Button;
};

// Each row is tested in a fresh window, so every check expects one press from counters at zero and
// from the settings the constructor set.
const Control kControls[] = {
    {View::Home, "navigation-button", "Настройки", "Настройки",
     [](TestWindow& w) { return w.pageIndex == 1; }},
    {View::Home, "window-minimize", "Свернуть", "Свернуть", [](TestWindow& w) { return w.minimized == 1; }},
    {View::Home, "window-close", "Закрыть", "Закрыть", [](TestWindow& w) { return w.closed == 1; }},
    {View::Home, "connect-pill", "Подключить", nullptr, [](TestWindow& w) { return w.toggles == 1; }},
    {View::Home, "ping-action", "ПРОВЕРИТЬ ПИНГ", nullptr, [](TestWindow& w) { return w.pings == 1; }},
    {View::Settings, "navigation-button", "Назад", "Назад", [](TestWindow& w) { return w.pageIndex == 0; }},
    {View::Settings, "window-minimize", "Свернуть", "Свернуть",
     [](TestWindow& w) { return w.minimized == 1; }},
    {View::Settings, "window-close", "Закрыть", "Закрыть", [](TestWindow& w) { return w.closed == 1; }},
    {View::Settings, "import-action", "ИМПОРТИРОВАТЬ", nullptr,
     // The link input is empty: the press hands the empty text to the import.
     [](TestWindow& w) { return w.imported == QStringList{QString()}; }},
    {View::Settings, "add-domain-button", "Добавить домен", "Добавить домен",
     // Nothing typed, nothing added.
     [](TestWindow& w) { return w.settings.directDomains.size() == 2; }},
    {View::Settings, "domain-chip-remove", "Удалить example.com", nullptr,
     [](TestWindow& w) {
         // Removing the first chip leaves only the second domain.
         return w.settings.directDomains == QStringList{QStringLiteral("intranet.example")};
     }},
    {View::Settings, "domain-chip-remove", "Удалить intranet.example", nullptr,
     [](TestWindow& w) { return w.settings.directDomains == QStringList{QStringLiteral("example.com")}; }},
    {View::Settings, "subscription-remove", "Удалить", "Удалить",
     // It asks first, over the page.
     [](TestWindow& w) {
         // Removing a group asks first, so the press is judged by the confirmation widget
         // appearing, not by the group going.
         return w.settingsPage()->findChild<QWidget*>(QStringLiteral("group-removal-confirmation")) !=
                nullptr;
     }},
    {View::Settings, "check-config-action", "ПРОВЕРИТЬ КОНФИГ XRAY", nullptr,
     [](TestWindow& w) { return w.checks == 1; }},
    // The switches: check boxes to assistive tools, turned by the settings they show.
    {View::Settings, "close-to-tray-switch", "Сворачивать в трей при закрытии", nullptr,
     [](TestWindow& w) { return w.settings.closeToTray; }, QAccessible::CheckBox},
    {View::Settings, "login-start-switch", "Запускать при входе в систему", nullptr,
     [](TestWindow& w) { return w.loginStart; }, QAccessible::CheckBox},
    {View::Settings, "connect-at-start-switch", "Подключаться при запуске", nullptr,
     [](TestWindow& w) { return w.settings.connectAtStart; }, QAccessible::CheckBox},
    {View::Settings, "russian-sites-direct-switch", "Российские сайты напрямую", nullptr,
     [](TestWindow& w) { return w.settings.russianSitesDirect; }, QAccessible::CheckBox},
    {View::Dialog, "node-ping-close", "Закрыть", "Закрыть", [](TestWindow& w) { return w.dialogGone(); }},
    {View::Dialog, "node-ping-done", "ГОТОВО", nullptr, [](TestWindow& w) { return w.dialogGone(); }},
};

// Used only in trace messages, so that failures name the view.
const char* viewName(View view)
{
    return view == View::Home ? "home" : view == View::Settings ? "settings" : "dialog";
}

class WindowKeyboard : public ::testing::Test {
protected:
    // Fonts are registered once for the whole suite, before any window is built.
    static void SetUpTestSuite() { UiTest::registerFonts(); }
};

TEST_F(WindowKeyboard, EveryClickableControlIsANamedButtonThatTabReachesAndSpacePresses)
{
    // A fresh TestWindow per row keeps earlier presses out of each check.
    for (const Control& control : kControls) {
        const QString name = QString::fromUtf8(control.name);
        SCOPED_TRACE(std::string(viewName(control.view)) + " " + control.objectName + " " + control.name);
        TestWindow w;
        w.open(control.view);
        QAbstractButton* button = nullptr;
        // When several visible buttons match both names, the last one found is used; the table
        // expects exactly one.
        for (QAbstractButton* candidate :
             w.window.findChildren<QAbstractButton*>(QString::fromUtf8(control.objectName))) {
            if (candidate->isVisible() && accessibleText(candidate, QAccessible::Name) == name)
                button = candidate;
        }
        ASSERT_NE(button, nullptr);

        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), control.role);
        // Without an action interface, assistive tools could not press the control at all.
        ASSERT_NE(node->actionInterface(), nullptr);
        // A switch is toggled, a button pressed.
        EXPECT_TRUE(node->actionInterface()->actionNames().contains(
            control.role == QAccessible::CheckBox ? QAccessibleActionInterface::toggleAction()
                                                  : QAccessibleActionInterface::pressAction()));
        if (control.description) {
            EXPECT_EQ(accessibleText(button, QAccessible::Description),
                      QString::fromUtf8(control.description));
        }

        // focusPolicy is a set of flags; TabFocus must be among them for Tab to reach the button.
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
        ASSERT_TRUE(w.tabTo(button));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        // keyClick sends a press and a release to the focused button; QAbstractButton clicks on
        // the release, so clicked fires once.
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(clicked.size(), 1);
        EXPECT_TRUE(control.pressed(w));
        if (control.role == QAccessible::CheckBox) {
            EXPECT_TRUE(node->state().checked) << "shows the state it was given";
        }
    }
}

// Compares the pointer-clickable controls of each view with the table. A new clickable control
// without a row fails, and so does a row whose control is gone.
TEST_F(WindowKeyboard, TheTableHoldsEveryClickableControlOfEachView)
{
    for (const View view : {View::Home, View::Settings, View::Dialog}) {
        SCOPED_TRACE(viewName(view));
        TestWindow w;
        w.open(view);
        QStringList found;
        for (QWidget* widget : w.clickable()) {
            // Under the dialog the page's controls stay where they are, out of reach.
            if (view == View::Dialog && !w.dialog->isAncestorOf(widget))
                continue;
            // Keyed as object name and accessible name, the same pair the table uses.
            found.append(widget->objectName() + u' ' + accessibleText(widget, QAccessible::Name));
        }
        QStringList listed;
        for (const Control& control : kControls) {
            if (control.view == view)
                listed.append(QString::fromUtf8(control.objectName) + u' ' + QString::fromUtf8(control.name));
        }
        // Both lists are sorted because only membership counts here; the order is checked by the
        // Tab test.
        found.sort();
        listed.sort();
        EXPECT_EQ(found, listed);
    }
}

TEST_F(WindowKeyboard, TabGoesThroughTheTitleBarThenThePageAndRoundAgain)
{
    TestWindow w;
    // Each step presses Tab on whatever has focus, or on the window when nothing has, and records
    // the screen-reader name of the new focus.
    const auto order = [&](int steps) {
        QStringList names;
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(TestWindow::focused() ? TestWindow::focused() : &w.window, Qt::Key_Tab);
            names.append(TestWindow::nameOf(TestWindow::focused()));
        }
        return names;
    };
    // With the window itself focused, the first Tab lands on the first control of the chain.
    w.window.setFocus(Qt::OtherFocusReason);
    // The five home controls come title bar first, and the sixth press wraps to the navigation
    // button again.
    EXPECT_EQ(order(6),
              (QStringList{"Настройки", "Свернуть", "Закрыть", "Подключить", "ПРОВЕРИТЬ ПИНГ", "Настройки"}));

    w.go(1);
    // From Back on the settings page, fifteen presses visit the rest of the chain in layout order,
    // including stops that are not buttons, such as the picker and the text inputs; one more press
    // wraps to Back.
    w.navigation()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(order(15), (QStringList{"Свернуть", "Закрыть", "АКТИВНЫЙ КЛЮЧ", "Удалить",
                                      "https://…/sub   или   vless://…", "ИМПОРТИРОВАТЬ", "Домены напрямую",
                                      "Добавить домен", "Удалить example.com", "Удалить intranet.example",
                                      "ПРОВЕРИТЬ КОНФИГ XRAY", "Сворачивать в трей при закрытии",
                                      "Запускать при входе в систему", "Подключаться при запуске",
                                      "Российские сайты напрямую"}));
    EXPECT_EQ(order(1), QStringList{"Назад"});

    // With the dialog open, the keyboard stays in it.
    w.open(View::Dialog);
    // Four presses alternate between the dialog's two buttons, so Tab wraps inside the dialog and
    // never returns to the page.
    EXPECT_EQ(order(4), (QStringList{"Закрыть", "ГОТОВО", "Закрыть", "ГОТОВО"}));
}

TEST_F(WindowKeyboard, TheSettingsPageByKeyboardAlone)
{
    TestWindow w;
    // Replaces the two groups with one default profile and no selection before navigating, so the
    // settings page is made from this state.
    w.settings.profiles = {VlessProfile{}};
    w.settings.selectedSubscriptionId.clear();
    w.window.setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(w.tabTo(w.navigation()));
    // The Space on the focused navigation button opens the settings page through go.
    QTest::keyClick(TestWindow::focused(), Qt::Key_Space);
    ASSERT_EQ(w.pageIndex, 1);
    // Opened from the keyboard, the page starts at its link input.
    auto* link = w.settingsPage()->findChild<QPlainTextEdit*>(QStringLiteral("link-input"));
    ASSERT_EQ(TestWindow::focused(), link);

    QTest::keyClicks(TestWindow::focused(), UiTest::vlessLink(7));
    // Return in the link input runs the import instead of adding a new line, and the import
    // callback records the typed link.
    QTest::keyClick(TestWindow::focused(), Qt::Key_Return);
    // The summary reaches the page through the reapply inside the import callback, so a page that
    // reports one has received the result.
    ASSERT_TRUE(waitFor([&] { return w.settingsPage()->importSummary().has_value(); }));
    EXPECT_EQ(w.imported, QStringList{UiTest::vlessLink(7)});
    EXPECT_TRUE(link->toPlainText().isEmpty()) << "saved, so the pasted text goes";

    // Escape on the settings page asks for page 0, as Back does.
    QTest::keyClick(TestWindow::focused(), Qt::Key_Escape);
    EXPECT_EQ(w.pageIndex, 0);
    // Back on the home screen the focus is where the user left for the settings.
    EXPECT_EQ(TestWindow::focused(), w.navigation());
    // The restored focus shows the ring, as focus reached by Tab does.
    EXPECT_TRUE(w.navigation()->showsFocusRing());
}

// Focus stays on the control the user acted on: the pill keeps it through the connect
// that disables it, and a removed chip hands it to its neighbour.
TEST_F(WindowKeyboard, FocusStaysWhereTheUserActed)
{
    TestWindow w;
    w.window.setFocus(Qt::OtherFocusReason);
    // The connect pill is found by object name and reached by Tab, so the Space below presses it
    // as a keyboard user would.
    auto* pill = w.shell->findChild<MinimalConnectControl*>(QStringLiteral("connect-pill"));
    ASSERT_TRUE(pill);
    ASSERT_TRUE(w.tabTo(pill));
    QTest::keyClick(TestWindow::focused(), Qt::Key_Space);
    EXPECT_EQ(w.toggles, 1);
    // Busy disables the pill for the length of the connect.
    w.busy = true;
    w.shell->apply(w.inputs());
    EXPECT_FALSE(pill->isEnabled());
    // A Space while connecting presses nothing, least of all the settings.
    QTest::keyClick(TestWindow::focused() ? TestWindow::focused() : &w.window, Qt::Key_Space);
    EXPECT_EQ(w.pageIndex, 0);
    EXPECT_EQ(w.toggles, 1);
    w.busy = false;
    w.connected = true;
    // Connected and no longer busy, the pill is enabled again, and the focus must be back on it.
    w.shell->apply(w.inputs());
    ASSERT_EQ(TestWindow::focused(), pill) << "the pill has the focus back once connected";
    QTest::keyClick(TestWindow::focused(), Qt::Key_Space);
    EXPECT_EQ(w.toggles, 2) << "the next Space disconnects";

    // The settings page: three chips; the middle one, then the last, then the only one go.
    w.settings.directDomains = {QStringLiteral("a.example"), QStringLiteral("b.example"),
                                QStringLiteral("c.example")};
    w.go(1);
    // The remove button of the visible chip whose accessible name contains the domain, or null
    // when there is none.
    const auto markOf = [&](const QString& domain) -> QWidget* {
        for (auto* chip : w.settingsPage()->findChildren<DomainChip*>()) {
            if (chip->isVisible() && chip->accessibleName().contains(domain))
                return chip->removeMark();
        }
        return nullptr;
    };
    // The accessible name of the chip whose remove button holds the focus, or an empty string when
    // no chip's does.
    const auto focusedDomain = [&]() -> QString {
        for (auto* chip : w.settingsPage()->findChildren<DomainChip*>()) {
            if (chip->isVisible() && chip->removeMark() == TestWindow::focused())
                return chip->accessibleName();
        }
        return {};
    };
    ASSERT_TRUE(markOf(QStringLiteral("b.example")));
    ASSERT_TRUE(w.tabTo(markOf(QStringLiteral("b.example"))));
    // Removing the middle chip moves c.example into its place, and that chip takes the focus.
    QTest::keyClick(TestWindow::focused(), Qt::Key_Space);
    EXPECT_EQ(w.settings.directDomains,
              (QStringList{QStringLiteral("a.example"), QStringLiteral("c.example")}));
    EXPECT_TRUE(focusedDomain().contains(QStringLiteral("c.example"))) << "the chip now in its place";
    // Removing c.example, now the last chip, moves the focus back to a.example.
    QTest::keyClick(TestWindow::focused(), Qt::Key_Space);
    EXPECT_TRUE(focusedDomain().contains(QStringLiteral("a.example"))) << "the last one gone, the one before";
    // Removing the only chip leaves none to take the focus, so it goes to the domain input.
    QTest::keyClick(TestWindow::focused(), Qt::Key_Space);
    EXPECT_TRUE(w.settings.directDomains.isEmpty());
    EXPECT_EQ(TestWindow::focused(), w.settingsPage()->findChild<QWidget*>(QStringLiteral("domain-input")))
        << "no chip left: the domain input";
}

// The latency list takes no focus, and the keys that scroll a list scroll it.
TEST_F(WindowKeyboard, TheLatencyListScrollsFromTheKeyboard)
{
    TestWindow w;
    // Nodes 3 to 30 in G1 add 28 rows to the first, enough for the list to need scrolling.
    for (int i = 3; i <= 30; ++i)
        w.settings.profiles.append(node(i, QStringLiteral("G1")));
    w.open(View::Dialog);
    QScrollBar* scroll = w.dialog->list()->verticalScrollBar();
    // The scroll range exists only after the dialog has laid out the list, hence the wait.
    ASSERT_TRUE(waitFor([&] { return scroll->maximum() > 0; }));
    // Keys go to whatever holds the focus in the dialog, or to the dialog when nothing does; since
    // the list takes no focus, that widget has to pass the keys on for the list to scroll.
    QWidget* target = TestWindow::focused() ? TestWindow::focused() : w.dialog.data();
    // The order matters: each check compares with the value the previous key left, so Up follows
    // two downward moves, PageUp follows End, and Home ends back at 0.
    const struct {
        Qt::Key key;
        std::function<bool(int before, int after)> moved;
    } keys[] = {
        {Qt::Key_Down, [](int before, int after) { return after > before; }},
        {Qt::Key_PageDown, [](int before, int after) { return after > before; }},
        {Qt::Key_Up, [](int before, int after) { return after < before; }},
        {Qt::Key_End, [&](int, int after) { return after == scroll->maximum(); }},
        {Qt::Key_PageUp, [](int before, int after) { return after < before; }},
        {Qt::Key_Home, [](int, int after) { return after == 0; }},
    };
    for (const auto& press : keys) {
        SCOPED_TRACE(press.key);
        const int before = scroll->value();
        QTest::keyClick(target, press.key);
        EXPECT_TRUE(press.moved(before, scroll->value())) << before << " -> " << scroll->value();
    }
}

// One click on the title bar's close button closes the window, dialog or not.
TEST_F(WindowKeyboard, OneClickOnCloseClosesTheWindowWithTheDialogOpen)
{
    TestWindow w;
    w.open(View::Dialog);
    auto* close = w.shell->findChild<QWidget*>(QStringLiteral("window-close"));
    ASSERT_TRUE(close);
    // The centre of the title bar's close button in the dialog's coordinates; the check below
    // shows that this spot lies on the dialog's overlay, not on its panel.
    const QPoint onClose = w.dialog->mapFromGlobal(close->mapToGlobal(close->rect().center()));
    ASSERT_EQ(w.dialog->childAt(onClose), nullptr) << "the press lands on the overlay beside the panel";
    // The press is sent to the dialog, so the dialog has to both close itself and run the window's
    // close action.
    QTest::mouseClick(w.dialog, Qt::LeftButton, {}, onClose);
    EXPECT_EQ(w.closed, 1);
    EXPECT_TRUE(w.dialogGone());

    // Beside the panel anywhere else, a click only closes the dialog.
    w.open(View::Dialog);
    // Near the dialog's bottom-left corner, away from the panel and from the close button, a click
    // only closes the dialog, and closed stays at 1.
    QTest::mouseClick(w.dialog, Qt::LeftButton, {}, QPoint(3, w.dialog->height() - 3));
    EXPECT_TRUE(w.dialogGone());
    EXPECT_EQ(w.closed, 1);
}

TEST_F(WindowKeyboard, EscapeClosesTheDialogBeforeItLeavesThePage)
{
    TestWindow w;
    w.go(1);
    w.open(View::Dialog);
    // The first Escape goes to the dialog and closes it, while the page stays on settings.
    QTest::keyClick(TestWindow::focused(), Qt::Key_Escape);
    EXPECT_TRUE(w.dialogGone());
    EXPECT_EQ(w.pageIndex, 1);
    // After the dialog is gone the focus may be nowhere, so the second Escape falls back to the
    // window and leaves the settings page.
    QTest::keyClick(TestWindow::focused() ? TestWindow::focused() : &w.window, Qt::Key_Escape);
    EXPECT_EQ(w.pageIndex, 0);
}

TEST_F(WindowKeyboard, TheGroupPickerOpensAndChoosesByKeyboard)
{
    TestWindow w;
    w.go(1);
    QComboBox* combo = w.settingsPage()->findChild<SubscriptionGroupPicker*>()->comboBox();
    // The combo box inside the picker must be on the Tab chain; G1 is current because the
    // constructor selected it.
    ASSERT_TRUE(w.tabTo(combo));
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("G1"));
    // Space opens the drop-down, and its popup view then takes the keys.
    QTest::keyClick(combo, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return combo->view()->isVisible(); }));
    // Down moves to the G2 entry, and Return chooses it, which closes the popup and calls
    // onSelectGroup once.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return !combo->view()->isVisible(); }));
    EXPECT_EQ(w.settings.activeSubscriptionId(), QStringLiteral("G2"));
    EXPECT_EQ(w.choices, 1);
}

TEST_F(WindowKeyboard, TheFocusRingShowsForTheKeyboardOnly)
{
    TestWindow w;
    w.window.setFocus(Qt::OtherFocusReason);
    IconButton* navigation = w.navigation();
    // Grabs one pixel, one column in from the navigation button's left edge at half height, where
    // the ring is drawn.
    const auto edge = [&] {
        const QPoint at = navigation->mapTo(&w.window, QPoint(1, navigation->height() / 2));
        return w.window.grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
    };
    const QColor atRest = edge();
    // Pressed with the pointer, the button takes no focus and draws no ring.
    QTest::mouseClick(navigation, Qt::LeftButton);
    QTest::mouseClick(navigation, Qt::LeftButton);
    EXPECT_FALSE(navigation->hasFocus());
    EXPECT_EQ(edge(), atRest);

    ASSERT_TRUE(w.tabTo(navigation));
    EXPECT_TRUE(navigation->showsFocusRing());
    // The ring makes that pixel dark, lightness below 60, where at rest it was light, above 150.
    EXPECT_LT(edge().lightness(), 60);
    EXPECT_GT(atRest.lightness(), 150);
    UiTest::grabAndSave(w.window, QStringLiteral("focus_ring"));
}

// ---- The window as a window ------------------------------------------------------------

struct FitCase {
    // One row of the fit table: the requested rectangle, the available screen area and the
    // expected result, with a name for the test.
    const char* name;
    QRect wanted;
    QRect available;
    QRect fitted;
};

class WindowFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, NeverLargerThanTheScreenNorAboveIt)
{
    const FitCase& c = GetParam();
    // 700 by 540 is the minimum size. In BelowTheTaskBar, 500 + 580 = 1080 passes the 760
    // available, so y becomes 760 − 580 = 180. In OffTheRight, x becomes 1280 − 760 = 520. A
    // screen smaller than the minimum wins over it, giving 640 by 480.
    EXPECT_EQ(WindowGeometry::fitted(c.wanted, c.available, QSize(700, 540)), c.fitted);
}

// The name lambda gives each row its own test name, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowFit,
    ::testing::Values(
        FitCase{"Inside", {100, 80, 760, 580}, {0, 0, 1280, 800}, {100, 80, 760, 580}},
        FitCase{"AboveTheTop", {100, -40, 760, 580}, {0, 0, 1280, 800}, {100, 0, 760, 580}},
        FitCase{"BelowTheTaskBar", {100, 500, 760, 580}, {0, 0, 1280, 760}, {100, 180, 760, 580}},
        FitCase{"OffTheRight", {900, 80, 760, 580}, {0, 0, 1280, 800}, {520, 80, 760, 580}},
        FitCase{"SecondScreenLeft", {-1500, 80, 760, 580}, {-1920, 0, 1920, 1040}, {-1500, 80, 760, 580}},
        FitCase{"LargerThanTheScreen", {0, 0, 1600, 1000}, {0, 30, 1280, 770}, {0, 30, 1280, 770}},
        FitCase{"SmallerThanTheMinimum", {10, 10, 300, 200}, {0, 0, 1280, 800}, {10, 10, 700, 540}},
        FitCase{"ScreenSmallerThanTheMinimum", {0, 0, 760, 580}, {0, 0, 640, 480}, {0, 0, 640, 480}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct ResizeCase {
    const char* name;
    Qt::Edges edges;
    QPoint delta;
    QRect resized;
};

class WindowResize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(WindowResize, TheDraggedEdgesMoveAndTheSizeKeepsItsBounds)
{
    const ResizeCase& c = GetParam();
    // Starts from (100, 100, 760, 580) with a 700 by 540 minimum and no maximum, and only the
    // dragged edges move, so Right ignores its 99 of vertical motion. Dragging the left edge 500
    // right would leave 260 wide, so the width stops at 700 and x = 100 + 760 − 700 = 160, keeping
    // the right edge at 860.
    EXPECT_EQ(WindowGeometry::resized(QRect(100, 100, 760, 580), c.edges, c.delta, QSize(700, 540),
                                      QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)),
              c.resized);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowResize,
    ::testing::Values(
        ResizeCase{"Right", Qt::RightEdge, {40, 99}, {100, 100, 800, 580}},
        ResizeCase{"Bottom", Qt::BottomEdge, {99, 30}, {100, 100, 760, 610}},
        ResizeCase{"LeftKeepsTheRightEdge", Qt::LeftEdge, {-50, 0}, {50, 100, 810, 580}},
        ResizeCase{"TopLeftCorner", Qt::TopEdge | Qt::LeftEdge, {-10, -20}, {90, 80, 770, 600}},
        ResizeCase{
            "BottomRightToTheMinimum", Qt::BottomEdge | Qt::RightEdge, {-500, -500}, {100, 100, 700, 540}},
        ResizeCase{"LeftToTheMinimumStopsAtTheRightEdge", Qt::LeftEdge, {500, 0}, {160, 100, 700, 580}},
        ResizeCase{"TopToTheMinimum", Qt::TopEdge, {0, 400}, {100, 140, 760, 540}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

class MainWindowFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UiTest::registerFonts(); }
};

TEST_F(MainWindowFrame, OpensOnTheScreenWhereverItWasLeft)
{
    // Cases are built from the primary screen's available area, so they hold whatever size the
    // test screen has.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = Theme::kWindow.design;
    struct Case {
        std::optional<QRect> saved;
        QRect expected;
    };
    // The design size centred on the available area, expected when nothing is saved or the saved
    // place is off every screen.
    QRect centred(QPoint(), size);
    centred.moveCenter(screen.center());
    const Case cases[] = {
        // Never placed: centred.
        {std::nullopt, centred},
        // Where it was, when that lies on the screen.
        {QRect(screen.topLeft(), QSize(720, 560)), QRect(screen.topLeft(), QSize(720, 560))},
        // Half off the screen's top and left: moved back within it.
        {QRect(screen.left() - 30, screen.top() - 200, size.width(), size.height()),
         QRect(screen.topLeft(), size)},
        // On a screen that is gone: centred on the one there is.
        {QRect(screen.right() + 5000, 0, size.width(), size.height()), centred},
        // Larger than the screen: as large as the screen.
        {QRect(screen.topLeft(), screen.size() + QSize(400, 300)), screen},
    };
    for (const Case& c : cases) {
        MainWindow window;
        // Each case uses a new window, so no geometry carries from one case into the next.
        window.applyWindowOptions(c.saved);
        EXPECT_EQ(window.geometry(), c.expected);
        // The minimum is the design minimum, shrunk to the screen where the screen is smaller.
        EXPECT_EQ(window.minimumSize(), Theme::kWindow.minimum.boundedTo(screen.size()));
    }
}

TEST_F(MainWindowFrame, HasTheProgramsIconAtEverySize)
{
    MainWindow window;
    window.applyWindowOptions();
    const QList<QSize> sizes = window.windowIcon().availableSizes();
    // Icons at 16, 32 and 256 pixels must all be present among the icon's sizes.
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Zykvorn"));
}

TEST_F(MainWindowFrame, EdgesResizeTheWindowAndTheLayoutFollows)
{
    TestWindow content;
    MainWindow& window = content.window;
    // The minimum is set before dragging so the drags below clamp to it.
    window.setMinimumSize(Theme::kWindow.minimum);
    window.setGeometry(40, 30, 760, 580);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Finds the grip for exactly these edges; a corner grip has two edges set and does not match a
    // single-edge request.
    const auto grip = [&](Qt::Edges edges) {
        for (WindowResizeGrip* candidate : window.findChildren<WindowResizeGrip*>()) {
            if (candidate->edges() == edges)
                return candidate;
        }
        return static_cast<WindowResizeGrip*>(nullptr);
    };
    // The offscreen platform has no system resize, so the handle follows the pointer.
    const auto drag = [&](Qt::Edges edges, QPoint by) {
        WindowResizeGrip* handle = grip(edges);
        ASSERT_NE(handle, nullptr);
        EXPECT_TRUE(handle->isVisible());
        // Presses at the grip's centre, then moves and releases at that point shifted by the
        // offset in global coordinates.
        const QPoint start = handle->rect().center();
        const QPoint global = handle->mapToGlobal(start);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, handle->mapFromGlobal(global + by));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(global + by));
    };

    // 760 + 240 = 1000 wide and 580 + 120 = 700 high, with the top-left corner unmoved.
    drag(Qt::BottomEdge | Qt::RightEdge, QPoint(240, 120));
    EXPECT_EQ(window.geometry(), QRect(40, 30, 1000, 700));
    // The layout follows: the card fills the window less its frame, the right capsule keeps
    // to the right edge, the dock stretches and keeps the pill in its middle.
    EXPECT_EQ(content.shell->cardRect(), QRect(6, 6, 988, 688));
    auto* right = content.shell->findChild<QWidget*>(QStringLiteral("title-capsule-right"));
    EXPECT_EQ(right->mapTo(&window, QPoint()), QPoint(664 + 240, 16));
    auto* dock = content.shell->findChild<QWidget*>(QStringLiteral("liquid-connection-dock"));
    auto* pill = content.shell->findChild<QWidget*>(QStringLiteral("connect-pill"));
    ASSERT_TRUE(dock && pill);
    EXPECT_GT(dock->width(), 900);
    // The pill's centre stays within one pixel of x 500, the middle of the 1000-wide window.
    EXPECT_LE(std::abs(pill->mapTo(&window, pill->rect().center()).x() - 500), 1);
    UiTest::grabAndSave(window, QStringLiteral("resized_window"));

    // Down to the minimum and no further, the right edge staying where it was.
    drag(Qt::LeftEdge, QPoint(600, 0));
    EXPECT_EQ(window.geometry(), QRect(340, 30, 700, 700));
    // Dragging the top up by 20 grows the window: y goes from 30 to 10 and the height from 700 to
    // 720.
    drag(Qt::TopEdge, QPoint(0, -20));
    EXPECT_EQ(window.geometry(), QRect(340, 10, 700, 720));
}

TEST_F(WindowKeyboard, NothingAnimatesWhileTheWindowCannotBeSeen)
{
    TestWindow w;
    auto* background = w.shell->findChild<HomeVideoBackground*>();
    ASSERT_NE(background, nullptr);
    auto* movie = background->findChild<QMovie*>(QStringLiteral("home-video-animation"));
    auto* pill = w.shell->findChild<MinimalConnectControl*>(QStringLiteral("connect-pill"));
    ASSERT_TRUE(movie && pill);
    // Both the pill's pulse and the background movie must be running before the shell is told it
    // cannot be seen.
    ASSERT_TRUE(waitFor([&] { return pill->pulseRunning() && movie->state() == QMovie::Running; }));

    // Marking the shell unexposed pauses the background, its movie and the pill's pulse at once,
    // without waiting.
    w.shell->setExposed(false);
    EXPECT_TRUE(background->paused());
    EXPECT_EQ(movie->state(), QMovie::Paused);
    EXPECT_FALSE(pill->pulseRunning());
    const int frame = movie->currentFrameNumber();
    const std::optional<qreal> pulse = pill->pulseValue();
    QSignalSpy frames(background, &HomeVideoBackground::frameChanged);
    // Over 400 ms nothing may advance: no frameChanged signals, the same movie frame and the same
    // pulse value.
    QTest::qWait(400);
    EXPECT_EQ(frames.size(), 0);
    EXPECT_EQ(movie->currentFrameNumber(), frame);
    EXPECT_EQ(pill->pulseValue(), pulse);

    // A page made while nobody watches starts still, too.
    w.go(1);
    w.go(0);
    background = w.shell->findChild<HomeVideoBackground*>();
    pill = w.shell->findChild<MinimalConnectControl*>(QStringLiteral("connect-pill"));
    EXPECT_TRUE(background->paused());
    EXPECT_FALSE(pill->pulseRunning());

    // Seen again, everything goes on from where it stood.
    w.shell->setExposed(true);
    EXPECT_FALSE(background->paused());
    EXPECT_TRUE(pill->pulseRunning());
    // The movie belongs to the new background, so it is found again before its state is checked.
    movie = background->findChild<QMovie*>(QStringLiteral("home-video-animation"));
    EXPECT_EQ(movie->state(), QMovie::Running);
}

TEST_F(WindowKeyboard, TheDialogDimsTheCardsRoundedShapeOnly)
{
    TestWindow w;
    w.go(1);
    w.open(View::Dialog);
    // Lets pending layout and painting of the dialog run before the window is grabbed.
    QCoreApplication::processEvents();
    const QImage image = w.window.grab().toImage();
    const int inset = Theme::kWindow.cardInset;
    // The card's corner outside its rounded outline stays the light page frame…
    EXPECT_EQ(image.pixel(inset + 1, inset + 1), Theme::kPageBackground);
    EXPECT_EQ(image.pixel(image.width() - inset - 2, image.height() - inset - 2), Theme::kPageBackground);
    // …while just inside the outline the page is dimmed.
    EXPECT_LT(qGray(image.pixel(inset + 22, inset + 3)), qGray(Theme::kPageBackground) - 10);
    EXPECT_LT(qGray(image.pixel(inset + 3, image.height() / 2)), qGray(Theme::kPageBackground) - 10);
    UiTest::grabAndSave(w.window, QStringLiteral("dialog_dimming"));
}

} // namespace
