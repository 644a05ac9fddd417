// The session driven from the window, as a user drives it: the connect pill and the ping
// action of the home screen against the stand-in core, the real curl and the reg.exe and
// powershell.exe stand-ins, with the dock showing each state.

#include "app/main_shell.h"
#include "app/main_shell_state.h"
#include "fake_wininet.h"
#include "model/store.h"
#include "temp_data_dir.h"
#include "ui/fonts.h"
#include "ui/home/minimal_connect_control.h"
#include "ui/home/ping_action.h"
#include "ui/home/status_block.h"
#include "ui/window/desktop_shell.h"
#include "xray/config_builder.h"
#include "xray_test_stand.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Both profiles share one uuid, plain TCP without REALITY or TLS, and the group "group-1"; only
// the name and the server tell them apart.
VlessProfile node(const QString& name, const QString& server)
{
    return VlessProfile{.name = name,
                        .server = server,
                        .uuid = QStringLiteral("11111111-2222-3333-4444-555555555555"),
                        .network = QStringLiteral("tcp"),
                        .realityEnabled = false,
                        .tlsEnabled = false,
                        .subscriptionGroupId = QStringLiteral("group-1")};
}

class WindowSession : public ::testing::Test {
protected:
    // Members are built in declaration order, so the temporary data folder exists before the
    // stand, the fake tools and the shell, and the state is destroyed before the shell it was
    // given.
    WindowSession()
        : stand(ConfigBuilder::connectivityCheckUrl)
    {
        Fonts::registerAll();
        // The fake registry starts with ProxyEnable at 0, so the system proxy reads as off before
        // the first connect.
        tools.setRegistry({{"ProxyEnable", "REG_DWORD", "0x0"}});
        AppSettings settings;
        // Two profiles give the counts the test reads back: "AUTO · 2 узла" when idle and
        // "АВТОПИНГ · 2 УЗЛА" while connecting.
        settings.profiles = {node("Первый", "one.test"), node("Второй", "two.test")};
        Store::saveNow(settings);
        state = std::make_unique<MainShellState>(&shell);
        // The 300 ms settle time is set before the shell attaches to the state.
        state->setSettleTime(300ms);
        shell.attach(*state);
        shell.window().resize(760, 580);
        shell.window().show();
        // Lets the show and the first layout run, so the widgets the tests look up exist and have
        // their sizes.
        QCoreApplication::processEvents();
    }

    // Looks a widget up by object name among all the window's descendants; a wrong name or type
    // gives null, which each test asserts against.
    template <typename T> T* find(const char* name)
    {
        return shell.window().template findChild<T*>(QString::fromLatin1(name));
    }
    // Finds the single widget of this type, with no name needed.
    StatusBlock* status() { return shell.window().findChild<StatusBlock*>(); }
    PingAction* ping() { return shell.window().findChild<PingAction*>(); }

    TempDataDir data;
    XrayTestStand stand;
    FakeWinInet tools;
    MainShell shell{0ms};
    std::unique_ptr<MainShellState> state;
};

TEST_F(WindowSession, ConnectPingAndDisconnectFromTheDock)
{
    auto* pill = find<MinimalConnectControl>("connect-pill");
    ASSERT_TRUE(pill && status() && ping());
    EXPECT_EQ(status()->statusText(), QStringLiteral("ГОТОВО К РАБОТЕ"));
    EXPECT_EQ(status()->serversText(), QStringLiteral("AUTO · 2 узла"));
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Подключить"));

    // The checks right after the click run before the event loop turns again, so the busy state
    // and the disabled pill must be set at once by the click itself.
    QTest::mouseClick(pill, Qt::LeftButton);
    // Connecting: the controller is busy and the dock says so until the session is up.
    EXPECT_TRUE(state->busy());
    EXPECT_EQ(status()->statusText(), QStringLiteral("АВТОПИНГ · 2 УЗЛА"));
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Подключение…"));
    EXPECT_FALSE(pill->isEnabled());
    // Up to 15 s for the connect to finish; on failure the controller's log is printed with the
    // assertion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->busy(); }, 15000));
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    EXPECT_EQ(status()->statusText(), QStringLiteral("ЗАЩИТА ВКЛЮЧЕНА"));
    EXPECT_EQ(status()->sessionText(), QStringLiteral("СЕССИЯ 00:00:00"));
    // The dot is dark while connected and light grey once idle again, as the disconnect checks
    // below show.
    EXPECT_EQ(status()->dotColor(), 0xFF161616u);
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Отключить"));
    EXPECT_TRUE(pill->isEnabled());

    // The click lands on the centre of the capsule, not on the centre of the whole ping widget.
    QTest::mouseClick(ping(), Qt::LeftButton, {}, ping()->capsuleRect().center().toPoint());
    EXPECT_TRUE(ping()->animating());
    EXPECT_TRUE(state->pinging());
    EXPECT_EQ(status()->statusText(), QStringLiteral("ПРОВЕРКА ПИНГА"));
    // The pill keeps its label but cannot be used while the check runs.
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Отключить"));
    EXPECT_FALSE(pill->isEnabled());
    EXPECT_NE(shell.shell().card()->findChild<QWidget*>(QStringLiteral("node-ping-results-dialog")), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->pinging(); }, 15000));
    // The animation can outlast the check, so it gets its own wait once pinging has stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ping()->animating(); }, 5000));
    EXPECT_TRUE(state->lastRttMs().has_value());
    EXPECT_TRUE(pill->isEnabled());

    // The same pill now disconnects; the wait needs both idle and disconnected, since busy alone
    // clears before the state settles.
    QTest::mouseClick(pill, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->busy() && !state->connected(); }, 15000));
    EXPECT_EQ(status()->statusText(), QStringLiteral("ГОТОВО К РАБОТЕ"));
    EXPECT_FALSE(status()->sessionText().has_value());
    EXPECT_EQ(status()->dotColor(), 0xFFA8A8A2u);
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Подключить"));
}

} // namespace
