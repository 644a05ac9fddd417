/*
 * Checks the main shell against its controller, MainShellState, inside a temporary data folder.
 * MainShell::inputsOf turns the controller's settings and page into ShellInputs. Clicks on the
 * navigation, close and minimise buttons, found by object name, reach the controller or the
 * window. Each widget test builds the shell first, makes it the state's parent, and attaches the
 * state before showing the window.
 */
#include "app/main_shell.h"
#include "app/main_shell_state.h"
#include "temp_data_dir.h"
#include "ui/window/desktop_shell.h"
#include "ui/window/icon_button.h"
#include "ui/window/notification_bar.h"
#include "ui/window/window_button.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A profile with a server and an id counts as usable, while a blank server does not.
VlessProfile usable(const QString& group, const QString& server)
{
    return VlessProfile{.server = server, .uuid = QStringLiteral("id"), .subscriptionGroupId = group};
}

TEST(MainShell, InputsCarryTheControllersValues)
{
    TempDataDir data;
    MainShellState state(nullptr);
    QCoreApplication::processEvents();
    AppSettings& settings = state.settings();
    settings.accentIndex = 5;
    settings.profiles = {
        usable("a", "one.example"), usable("b", "two.example"), usable("b", "three.example"),
        VlessProfile{.server = QStringLiteral("  "), .subscriptionGroupId = QStringLiteral("b")}};
    settings.selectedSubscriptionId = QStringLiteral("b");

    ShellInputs home = MainShell::inputsOf(state);
    EXPECT_EQ(home.accent, 0xFF161616u);
    // Group b is selected, so two.example and three.example count, and group a and the blank
    // server do not, giving 2.
    EXPECT_EQ(home.home.usableNodeCount, 2);
    EXPECT_EQ(home.home.sessionClock, QStringLiteral("00:00:00"));
    // The home screen needs nothing of the settings page.
    EXPECT_TRUE(home.settings.groups.isEmpty());

    state.setPageIndex(1);
    ShellInputs page = MainShell::inputsOf(state);
    // On page 1 the settings groups list a and b once each, though b has three profiles.
    ASSERT_EQ(page.settings.groups.size(), 2);
    EXPECT_EQ(page.settings.pickerValue, QStringLiteral("b"));
    // The first usable profile of the selected group is the active one, and it shows port 443
    // though none was set.
    EXPECT_EQ(page.settings.activeServerLine, QStringLiteral("two.example:443 · VLESS XHTTP REALITY"));
}

TEST(MainShell, NavigationGoesThroughTheController)
{
    TempDataDir data;
    MainShell shell(0ms);
    MainShellState state(&shell);
    shell.attach(state);
    shell.window().resize(760, 580);
    shell.window().show();
    auto* navigation = shell.shell().findChild<IconButton*>(QStringLiteral("navigation-button"));
    ASSERT_TRUE(navigation);
    QTest::mouseClick(navigation, Qt::LeftButton);
    EXPECT_EQ(state.pageIndex(), 1);
    EXPECT_EQ(navigation->toolTip(), QStringLiteral("Назад"));
    QTest::mouseClick(navigation, Qt::LeftButton);
    EXPECT_EQ(state.pageIndex(), 0);
}

TEST(MainShell, MessagesOfTheControllerAppearInTheCard)
{
    TempDataDir data;
    MainShell shell(0ms);
    MainShellState state(&shell);
    shell.attach(state);
    shell.window().show();
    emit state.notificationRequested(QStringLiteral("Добавь профиль"));
    EXPECT_EQ(shell.shell().notifications()->message(), QStringLiteral("Добавь профиль"));
    EXPECT_TRUE(shell.shell().notifications()->isVisible());
}

TEST(MainShell, CloseButtonAsksTheControllerWhichClosesWhenIdle)
{
    TempDataDir data;
    MainShell shell(0ms);
    MainShellState state(&shell);
    shell.attach(state);
    shell.window().show();
    // Waits until the window intercepts closing, so the click goes to the controller instead of
    // closing the window itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.window().closeInterception(); }));
    auto* close = shell.shell().findChild<WindowButton*>(QStringLiteral("window-close"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    // The idle controller starts closing, and only then does the window hide.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.closing(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.window().isVisible(); }));
}

TEST(MainShell, MinimiseWorksAtOnce)
{
    TempDataDir data;
    MainShell shell(0ms);
    MainShellState state(&shell);
    shell.attach(state);
    shell.window().show();
    auto* minimize = shell.shell().findChild<WindowButton*>(QStringLiteral("window-minimize"));
    ASSERT_TRUE(minimize);
    QTest::mouseClick(minimize, Qt::LeftButton);
    EXPECT_TRUE(shell.window().windowState() & Qt::WindowMinimized);
}

} // namespace
