// The session on Linux desktops: GNOME's settings through the real gsettings, and a
// machine without any system proxy facility, with the stand-in core and the real curl.

#include "desktop_proxy_sandbox.h"
#include "session_stand.h"

#include <QFile>
#include <QSignalSpy>

namespace {

using namespace SessionTest;

// GNOME's settings through the real gsettings, on its keyfile backend.
class GnomeSession : public SessionStand {
protected:
    GnomeSession()
    {
        // A corporate proxy that the user has switched off.
        sandbox.gnomeSet("http", "host", "'proxy.corp'");
        sandbox.gnomeSet("http", "port", "3128");
        sandbox.gnomeSet("", "ignore-hosts", "['*.corp']");
    }

    QStringList desktop() const
    {
        return {sandbox.gnomeGet("", "mode"),      sandbox.gnomeGet("", "ignore-hosts"),
                sandbox.gnomeGet("http", "host"),  sandbox.gnomeGet("http", "port"),
                sandbox.gnomeGet("https", "host"), sandbox.gnomeGet("socks", "port")};
    }

    bool backupExists() const { return QFile::exists(Store::desktopProxyBackupFile()); }

    DesktopProxySandbox sandbox{Platform::SystemProxyFacility::gnomeSettings};
};

TEST_F(GnomeSession, ConnectDisconnectAndRepairAfterACrash)
{
    const QStringList users = desktop();
    auto state = start({node("A", "one.test")});
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    EXPECT_EQ(logLines(*state).last(),
              QStringLiteral("Xray подключён через auto leastPing (1 узел); HTTPS RTT %1 мс. "
                             "Системный proxy включён.")
                  .arg(*state->lastRttMs()));
    EXPECT_EQ(sandbox.gnomeGet("", "mode"), "'manual'");
    EXPECT_EQ(sandbox.gnomeGet("http", "host"), "'127.0.0.1'");
    EXPECT_EQ(sandbox.gnomeGet("http", "port"), "17809");
    EXPECT_EQ(sandbox.gnomeGet("socks", "port"), "17808");
    EXPECT_TRUE(backupExists());
    EXPECT_FALSE(QFile::exists(Store::proxyBackupFile())) << "the Windows backup is not involved";

    runTask(state->togglePower());
    EXPECT_FALSE(state->connected());
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("Xray остановлен, системный proxy восстановлен."));
    EXPECT_EQ(desktop(), users);
    EXPECT_FALSE(backupExists());

    // Connected again, and gone without the close sequence, as in a crash: the next
    // start puts the user's settings back.
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected());
    state.reset();
    EXPECT_EQ(sandbox.gnomeGet("http", "port"), "17809");
    state = start({node("A", "one.test")});
    ASSERT_TRUE(waitFor([&] { return !backupExists(); }));
    EXPECT_EQ(desktop(), users);
    EXPECT_TRUE(state->log().isEmpty());
}

TEST_F(GnomeSession, CoreThatExitsMidSessionPutsTheDesktopBack)
{
    // Long enough for the connect, with some twenty gsettings runs, to finish first.
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_AFTER_MS", "8000");
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_CODE", "3");
    const QStringList users = desktop();
    auto state = start({node("A", "one.test")});
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    ASSERT_TRUE(waitFor([&] { return !state->connected(); }));
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("Xray завершился с кодом 3."));
    EXPECT_EQ(desktop(), users);
    EXPECT_FALSE(backupExists());
}

// A machine without any system proxy facility: the session still runs, changes nothing
// and says how to reach the core.
class BareSession : public SessionStand {
protected:
    DesktopProxySandbox sandbox{Platform::SystemProxyFacility::none};
};

TEST_F(BareSession, ConnectsWithoutChangingAnyProxyAndSaysHowToUseThePorts)
{
    const QString modeBefore = sandbox.gnomeGet("", "mode");
    auto state = start({node("A", "one.test")});
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    EXPECT_EQ(
        logLines(*state).last(),
        QStringLiteral("Xray подключён через auto leastPing (1 узел); HTTPS RTT %1 мс. Системный proxy не "
                       "изменён: на этой системе нет его настроек. Программы могут использовать HTTP "
                       "127.0.0.1:17809 или SOCKS 127.0.0.1:17808.")
            .arg(*state->lastRttMs()));
    ASSERT_EQ(notifications.count(), 1);
    EXPECT_EQ(
        notifications.takeFirst().at(0).toString(),
        QStringLiteral("Системный proxy не изменён. Программы могут использовать HTTP 127.0.0.1:17809 или "
                       "SOCKS 127.0.0.1:17808."));
    EXPECT_FALSE(state->proxyBackup().has_value());
    EXPECT_FALSE(QFile::exists(Store::proxyBackupFile()));
    EXPECT_FALSE(QFile::exists(Store::desktopProxyBackupFile()));
    EXPECT_EQ(sandbox.gnomeGet("", "mode"), modeBefore);

    runTask(state->togglePower());
    EXPECT_FALSE(state->connected());
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("Xray остановлен."));
}

} // namespace
