// The client's own switches against the stand-in core: connecting at start, Russian
// sites direct, hiding in the tray on close, and starting at log-in.

#include "geo_data_sample.h"
#include "platform/login_start.h"
#include "session_stand.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace {

using namespace SessionTest;

// Checks four of the client's switches end to end against the test core: connect at start, Russian
// sites direct, close to tray and start at log-in. Each test sets up its settings through
// startWith, which saves them to the store before the controller is built, then injects the
// fixture clock and shortens the settle time. Tests then drive the controller through togglePower,
// checkConfig, onWindowClose and the login-start setters. They judge it by its log lines, its
// notification and tray signals, the fake window's counters and the registry values held by the
// tools fake.
class SessionSwitches : public Session {
protected:
    // change runs on settings that already hold one profile, so a test may replace or extend it,
    // and an empty lambda keeps that single node.
    std::unique_ptr<MainShellState> startWith(const std::function<void(AppSettings&)>& change)
    {
        AppSettings settings;
        settings.profiles = {node("A", "one.test")};
        change(settings);
        // Saved before the state is made, because the controller acts on its stored settings
        // during construction: connectAtStart takes effect with no further call.
        Store::saveNow(settings);
        // The lambda returns the fixture's now, so tests move the controller's clock just by
        // assigning to now.
        auto state = std::make_unique<MainShellState>(&window, [this] { return now; });
        // A started core must stay alive this long before a connect goes on. Tests that wait 600
        // or 800 ms rely on it being 400 ms.
        state->setSettleTime(std::chrono::milliseconds(400));
        return state;
    }
};

// The backup holds the user's proxy values, while the registry still points at the local core
// port, as a crash leaves it. If the connect backed up before repairing, it would save the core's
// own address and restore that on disconnect.
TEST_F(SessionSwitches, ConnectAtStartConnectsOnceAfterTheCrashRepair)
{
    // A crash left the proxy pointed at the core: it is put back before the connect
    // saves the values it will restore.
    writeFileBytes(Store::proxyBackupFile(), R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"},)"
                                             R"("ProxyServer":{"type":"REG_SZ","data":"proxy.corp:3128"},)"
                                             R"("ProxyOverride":{"type":"REG_SZ","data":"<local>"}})");
    tools.setRegistry({{"ProxyEnable", "REG_DWORD", "0x1"},
                       {"ProxyServer", "REG_SZ", "127.0.0.1:17809"},
                       {"ProxyOverride", "REG_SZ", "<local>;127.*;localhost"}});
    auto state = startWith([](AppSettings& s) { s.connectAtStart = true; });
    // connectAtStart makes construction alone start a connect. The log is printed on failure to
    // show where it stopped.
    ASSERT_TRUE(waitFor([&] { return state->connected(); })) << state->log().toStdString();

    // The disconnect restores from the backup the connect made, which shows whether the repair ran
    // before that backup.
    runTask(state->togglePower());
    ASSERT_FALSE(state->connected());
    // The user's own values came back, not those the crash left.
    EXPECT_EQ(tools.registry(), kUserProxy);
    // 600 ms is longer than the 400 ms settle time, so a second connect begun at start would show
    // as busy or connected.
    QTest::qWait(600);
    EXPECT_FALSE(state->connected() || state->busy()) << "once only";
    // The auto-select line is written once per connect, so a count of one proves there was a
    // single connect.
    EXPECT_EQ(state->log().count(QStringLiteral("Автовыбор по реальному ping")), 1);
}

TEST_F(SessionSwitches, ConnectAtStartFailsAsAnyConnectAndWithoutItNothingStarts)
{
    {
        // Without connectAtStart nothing runs. There is no log, and no backup file, since a backup
        // is written only when a connect changes the proxy.
        auto idle = startWith([](AppSettings&) {});
        QTest::qWait(800);
        EXPECT_FALSE(idle->busy() || idle->connected());
        EXPECT_TRUE(idle->log().isEmpty()) << idle->log().toStdString();
        EXPECT_FALSE(QFile::exists(Store::proxyBackupFile()));
    }
    // These variables make the test core exit with code 1 and print the given line when it tests a
    // config, so the connect fails before the proxy is changed.
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_EXIT", "1");
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_STDOUT", "Failed to start: bad outbound\n");
    auto state = startWith([](AppSettings& s) { s.connectAtStart = true; });
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    // failed() turns true once the automatic connect gives up, and the wait returns as soon as it
    // does.
    ASSERT_TRUE(waitFor([&] { return state->failed(); })) << state->log().toStdString();
    EXPECT_FALSE(state->connected());
    EXPECT_TRUE(logLines(*state).last().startsWith(QStringLiteral("Ошибка запуска: ")))
        << state->log().toStdString();
    ASSERT_TRUE(waitFor([&] { return notifications.count() > 0; }));
    // The notification carries only the core's line after its own prefix, without the log's
    // prefix.
    EXPECT_EQ(notifications.first().at(0).toString(),
              QStringLiteral("Не удалось подключиться: Failed to start: bad outbound"));
    // The registry keeps the user's values because the failure comes before the proxy is set.
    EXPECT_EQ(tools.registry(), kUserProxy);
}

TEST_F(SessionSwitches, RussianSitesGoDirectWhenTheDataFilesHoldTheLists)
{
    auto state = startWith([](AppSettings& s) { s.russianSitesDirect = true; });
    // Lets start-up work queued on the event loop finish before the test connects.
    QCoreApplication::processEvents();
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    QFile config(Store::configFile());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    // With the switch on, the written config names the Russian site list and the Russian address
    // list.
    EXPECT_TRUE(text.contains("\"geosite:category-ru\"") && text.contains("\"geoip:ru\""));
    // Disconnects so the test ends with the proxy restored.
    runTask(state->togglePower());
}

// Data files without the lists: the connect and the check fail in Russian naming the list,
// and the switch stays as the user set it.
TEST_F(SessionSwitches, DataFilesWithoutTheListsFailTheConnectAndTheCheck)
{
    // A separate core folder lets the test place its own data files beside the core.
    const QString folder = data.path(QStringLiteral("own-core"));
    const QString core = XrayTestStand::installCore(folder);
    // This geoip.dat holds only a PRIVATE list, so the ru list the switch needs is missing.
    writeFileBytes(QDir(folder).filePath(QStringLiteral("geoip.dat")),
                   geoDataFile({QStringLiteral("PRIVATE")}));
    auto state = startWith([&](AppSettings& s) {
        s.russianSitesDirect = true;
        s.xrayPath = core;
    });
    QCoreApplication::processEvents();
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    // The same text ends the log line of the failed connect and of the failed check, and follows
    // the prefix of the notification.
    const QString said =
        QStringLiteral("В geoip.dat нет списка ru, а он нужен для «Российские сайты напрямую». "
                       "Положи рядом с Xray свежие geoip.dat и geosite.dat или выключи этот "
                       "переключатель в настройках.");

    runTask(state->togglePower());
    EXPECT_FALSE(state->connected());
    EXPECT_TRUE(state->failed());
    EXPECT_TRUE(logLines(*state).last().startsWith(QStringLiteral("Ошибка запуска: ")));
    EXPECT_TRUE(logLines(*state).last().endsWith(said)) << state->log().toStdString();
    // Exactly one notification: the failure is reported once for the connect.
    ASSERT_EQ(notifications.count(), 1);
    EXPECT_EQ(notifications.takeFirst().at(0).toString(), QStringLiteral("Не удалось подключиться: ") + said);
    EXPECT_EQ(tools.registry(), kUserProxy);

    runTask(state->checkConfig());
    EXPECT_TRUE(logLines(*state).last().startsWith(QStringLiteral("Ошибка проверки: ")));
    EXPECT_TRUE(logLines(*state).last().endsWith(said));
    // The failure leaves the switch as the user set it.
    EXPECT_TRUE(state->settings().russianSitesDirect);

    // Fresh files with the lists: the same settings connect.
    writeFileBytes(QDir(folder).filePath(QStringLiteral("geoip.dat")), geoDataFile(kStandGeoIpLists));
    runTask(state->togglePower());
    EXPECT_TRUE(state->connected()) << state->log().toStdString();
    runTask(state->togglePower());
}

TEST_F(SessionSwitches, CloseToTrayHidesTheWindowAndTheSessionGoesOn)
{
    auto state = startWith([](AppSettings& s) { s.closeToTray = true; });
    QCoreApplication::processEvents();
    QSignalSpy trayMessages(state.get(), &MainShellState::trayMessageRequested);
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected());

    // A close can hide the window only when the tray is available.
    state->setTrayAvailable(true);
    // Two closes give two hides and no real close, and the connection survives both.
    state->onWindowClose();
    state->onWindowClose();
    EXPECT_EQ(window.hideCount, 2);
    EXPECT_EQ(window.closeCount, 0);
    EXPECT_TRUE(state->connected());
    EXPECT_FALSE(state->closing());
    // Said once, and remembered in the file.
    ASSERT_EQ(trayMessages.count(), 1);
    EXPECT_EQ(trayMessages.first().at(0).toString(), QStringLiteral("Zykvorn работает в трее"));
    EXPECT_TRUE(Store::loadDetailedNow().settings.trayHintShown);

    // Switched off, the close button runs the whole close sequence again.
    state->setCloseToTray(false);
    state->onWindowClose();
    // waitFor is needed because the close first waits for the disconnect to restore the proxy.
    ASSERT_TRUE(waitFor([&] { return window.closeCount == 1; }));
    EXPECT_FALSE(state->connected());
    EXPECT_EQ(tools.registry(), kUserProxy);
}

TEST_F(SessionSwitches, StartAtLogInFollowsTheEntryThatIsThere)
{
    auto state = startWith([](AppSettings&) {});
    const QString autostart = data.path(QStringLiteral("autostart"));
    // The entry is written into a folder under the temporary data folder and points at the given
    // program path.
    XdgLoginStart entry(autostart, QStringLiteral("/opt/zykvorn/zykvorn"));
    // From here on the switch reads and writes this entry.
    state->useLoginStart(entry);
    // Off at first, because the fresh folder holds no entry.
    EXPECT_FALSE(state->loginStart());

    state->setLoginStart(true);
    EXPECT_TRUE(state->loginStart());
    EXPECT_TRUE(QFile::exists(entry.entryFile()));
    // Removed by hand: the settings page shows it off when it opens next.
    QFile::remove(entry.entryFile());
    // Opening the settings page (index 1) reads the entry again instead of keeping the last value
    // set.
    state->setPageIndex(1);
    EXPECT_FALSE(state->loginStart());

    // A folder the entry cannot go into: said in the window, and the switch stays off.
    writeFileBytes(autostart + QStringLiteral("-file"), "not a folder");
    XdgLoginStart blocked(autostart + QStringLiteral("-file"), QStringLiteral("/opt/zykvorn/zykvorn"));
    state->useLoginStart(blocked);
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    state->setLoginStart(true);
    // The switch shows the entry's real state, which is still off.
    EXPECT_FALSE(state->loginStart());
    ASSERT_EQ(notifications.count(), 1);
    EXPECT_TRUE(notifications.first().at(0).toString().startsWith(QStringLiteral("Автозапуск не изменён: ")));
}

} // namespace
