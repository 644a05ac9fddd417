// A user's first connection, driven through the real window as a user drives it: the
// connect pill, the ping action and the settings page's check, with each outcome read
// from the notification bar. Where the core comes from changes from test to test: none at
// all, only at the user's own path, only on the search path; then a core that refuses the
// configuration and one that dies during the session.

#include "app/main_shell.h"
#include "app/main_shell_state.h"
#include "fake_wininet.h"
#include "model/store.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include "session_stand.h"
#include "temp_data_dir.h"
#include "ui/fonts.h"
#include "ui/home/minimal_connect_control.h"
#include "ui/home/ping_action.h"
#include "ui/home/status_block.h"
#include "ui/settings/small_action.h"
#include "ui/window/desktop_shell.h"
#include "ui/window/icon_button.h"
#include "ui/window/notification_bar.h"
#include "xray/config_builder.h"
#include "xray/xray_runtime.h"
#include "xray_test_stand.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using SessionTest::node;

// The search path of programs with one folder in front, for one test.
class SearchPathFront {
public:
    // Joins folder and the previous PATH with ':' and puts the folder in front. The destructor
    // restores the saved value, and copying is deleted so that restore happens once.
    explicit SearchPathFront(const QString& folder)
        : m_previous(qgetenv("PATH"))
    {
        qputenv("PATH", folder.toUtf8() + ':' + m_previous);
    }
    ~SearchPathFront() { qputenv("PATH", m_previous); }
    SearchPathFront(const SearchPathFront&) = delete;
    SearchPathFront& operator=(const SearchPathFront&) = delete;

private:
    QByteArray m_previous;
};

class FirstConnection : public ::testing::Test {
protected:
    // The stand is built with ConfigBuilder's check address. The registry starts with ProxyEnable
    // at 0, which is the value the tests expect to find again after a failed or ended session.
    FirstConnection()
        : stand(ConfigBuilder::connectivityCheckUrl)
    {
        Fonts::registerAll();
        tools.setRegistry({{"ProxyEnable", "REG_DWORD", "0x0"}});
    }

    // Stores the settings, then opens the window on them.
    void open(AppSettings settings)
    {
        // The settings go to the store first because the state loads them when it is created.
        // Events are processed at the end so the shown window is laid out before any click.
        Store::saveNow(settings);
        state = std::make_unique<MainShellState>(&shell);
        state->setSettleTime(300ms);
        shell.attach(*state);
        shell.window().resize(760, 580);
        shell.window().show();
        QCoreApplication::processEvents();
    }

    // An empty xrayPath leaves the choice of core to the search for a built-in or system core.
    AppSettings settingsWith(const QList<VlessProfile>& profiles, const QString& xrayPath = {})
    {
        AppSettings settings;
        settings.profiles = profiles;
        settings.xrayPath = xrayPath;
        return settings;
    }

    template <typename T> T* find(const char* name)
    {
        return shell.window().template findChild<T*>(QString::fromLatin1(name));
    }
    NotificationBar* bar() { return shell.shell().notifications(); }
    StatusBlock* status() { return shell.window().findChild<StatusBlock*>(); }
    PingAction* ping() { return shell.window().findChild<PingAction*>(); }
    QWidget* dialog()
    {
        // The ranking of ping results is looked up by name under the card; nullptr means it was
        // never shown.
        return shell.shell().card()->findChild<QWidget*>(QStringLiteral("node-ping-results-dialog"));
    }

    // Presses the pill and waits for the run to end; returns what the window said.
    QString connectFromThePill()
    {
        auto* pill = find<MinimalConnectControl>("connect-pill");
        // A missing or disabled pill fails the test, but the run goes on. The wait gives the whole
        // connect run 20 s, and then the bar's current message is the result.
        EXPECT_TRUE(pill && pill->isEnabled());
        QTest::mouseClick(pill, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state->busy(); }, 20000));
        return bar()->message();
    }

    void openSettingsPage()
    {
        QTest::mouseClick(find<IconButton>("navigation-button"), Qt::LeftButton);
        // The settings page counts as open once its footer label exists.
        ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("settings-footer") != nullptr; }));
    }

    QString footer() { return find<QLabel>("settings-footer")->text(); }

    TempDataDir data;
    XrayTestStand stand;
    FakeWinInet tools;
    MainShell shell{0ms};
    std::unique_ptr<MainShellState> state;
};

TEST_F(FirstConnection, WithoutAnyCoreEachActionSaysWhatToDoAndNoServerLooksDead)
{
    // A core found on the system would be used, so this test can only run where there is none.
    if (!Platform::systemCoreProgram().isEmpty())
        GTEST_SKIP() << "this machine has an Xray core of its own";
    stand.removeBundledCore();
    open(settingsWith({node("Первый", "one.test"), node("Второй", "two.test")}));

    EXPECT_EQ(connectFromThePill(), XrayRuntime::missingCoreMessage());
    EXPECT_FALSE(state->connected());
    // A failed connect leaves the proxy registry exactly as it was: ProxyEnable still 0 and no
    // value added.
    EXPECT_EQ(tools.registry(), (QList<FakeWinInet::Value>{{"ProxyEnable", "REG_DWORD", "0x0"}}));

    // Dismissing the message empties the bar, so the next check reads only what the next action
    // says.
    QTest::mouseClick(bar(), Qt::LeftButton); // read, and dismissed
    // The click lands at the centre of the ping action's capsule rectangle.
    QTest::mouseClick(ping(), Qt::LeftButton, {}, ping()->capsuleRect().center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->pinging(); }, 10000));
    // Pinging without a core is reported as a failure of the whole check, with the same
    // missing-core message, and not as slow or dead servers.
    EXPECT_EQ(bar()->message(),
              QStringLiteral("Не удалось проверить соединение: Сбой: ") + XrayRuntime::missingCoreMessage());
    EXPECT_EQ(dialog(), nullptr) << "no ranking of servers that were never tried";

    openSettingsPage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return footer().contains(QStringLiteral("Xray core не найден")); }))
        << footer().toStdString();
    QTest::mouseClick(bar(), Qt::LeftButton);
    // The small action is clicked at a point just inside its corner.
    QTest::mouseClick(find<SmallAction>("check-config-action"), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar()->message().isEmpty(); }, 10000));
    EXPECT_EQ(bar()->message(), XrayRuntime::missingCoreMessage());
}

TEST_F(FirstConnection, ACoreOnlyAtTheUsersOwnPathConnectsAndIsNamed)
{
    stand.removeBundledCore();
    // The folder name holds a space, so the custom path has a blank inside it.
    const QString core = XrayTestStand::installCore(data.path(QStringLiteral("my xray")));
    open(settingsWith({node("Первый", "one.test")}, core));
    connectFromThePill();
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    EXPECT_EQ(status()->statusText(), QStringLiteral("ЗАЩИТА ВКЛЮЧЕНА"));
    openSettingsPage();
    // The footer names the version that the core at the custom path reports.
    EXPECT_TRUE(QTest::qWaitFor([&] { return footer().contains(QStringLiteral("Xray core 0.0.0-standin")); }))
        << footer().toStdString();
}

TEST_F(FirstConnection, ACoreOnTheSearchPathConnects)
{
    stand.removeBundledCore();
    const QString folder = data.path(QStringLiteral("bin"));
    XrayTestStand::installCore(folder);
    // The folder stays first on PATH until the end of the test.
    const SearchPathFront path(folder);
    open(settingsWith({node("Первый", "one.test")}));
    connectFromThePill();
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
}

TEST_F(FirstConnection, ACoreThatRefusesTheConfigurationSaysWhyInOneLine)
{
    // With two nodes, connect fails on the one the core rejects, and the bar shows the core's
    // complaint as one line after the prefix.
    open(settingsWith({node("Первый", "one.test"), node("Отказ", "reject.test")}));
    EXPECT_EQ(connectFromThePill(),
              QStringLiteral("Не удалось подключиться: Failed to start: rejected node reject.test"));
    EXPECT_FALSE(state->connected());
    // After the failure the pill is back to its connect label.
    EXPECT_EQ(find<MinimalConnectControl>("connect-pill")->accessibleName(), QStringLiteral("Подключить"));

    QTest::mouseClick(bar(), Qt::LeftButton);
    openSettingsPage();
    QTest::mouseClick(find<SmallAction>("check-config-action"), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar()->message().isEmpty(); }, 10000));
    // The settings page's check meets the same refusal and reports it in its own words.
    EXPECT_EQ(bar()->message(),
              QStringLiteral("Xray отклонил конфигурацию: Failed to start: rejected node reject.test"));
}

TEST_F(FirstConnection, ACoreThatDiesEndsTheSessionOnScreen)
{
    // The stand passes these variables to the core it starts, so the core exits with code 2 after
    // 2500 ms. The connect run and its first latency must be done before then.
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_AFTER_MS", "2500");
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_CODE", "2");
    open(settingsWith({node("Первый", "one.test")}));
    connectFromThePill();
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    EXPECT_TRUE(state->lastRttMs().has_value());
    QTest::mouseClick(bar(), Qt::LeftButton);

    // The client has up to 10 s to notice the exit. Then the message names the exit code, the
    // status returns to ready, the latency is cleared and the registry is back to ProxyEnable 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->connected(); }, 10000));
    EXPECT_EQ(bar()->message(), QStringLiteral("Xray завершился с кодом 2. Системный proxy восстановлен."));
    EXPECT_EQ(status()->statusText(), QStringLiteral("ГОТОВО К РАБОТЕ"));
    EXPECT_FALSE(state->lastRttMs().has_value()) << "no time is shown for a tunnel that is gone";
    EXPECT_EQ(tools.registry(), (QList<FakeWinInet::Value>{{"ProxyEnable", "REG_DWORD", "0x0"}}));
}

TEST_F(FirstConnection, TheConfigurationCheckSaysItsVerdictWhenItPasses)
{
    open(settingsWith({node("Первый", "one.test")}));
    openSettingsPage();
    QTest::mouseClick(find<SmallAction>("check-config-action"), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar()->message().isEmpty(); }, 10000));
    // A passing check also leaves a message, so the wait for a non-empty bar ends on the verdict.
    EXPECT_EQ(bar()->message(), QStringLiteral("Xray принял конфигурацию."));
}

} // namespace
