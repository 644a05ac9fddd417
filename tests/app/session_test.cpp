// The session controller end to end: the stand-in core, the real curl, the HTTPS check
// endpoint and the reg.exe and powershell.exe stand-ins, all on 127.0.0.1, with the
// data folder in a temporary directory.

#include "session_stand.h"

#include <QFile>
#include <QSignalSpy>
#include <functional>

namespace {

using namespace SessionTest;

// Drives MainShellState through whole sessions with the test core, real curl, an HTTPS check
// endpoint and the fake registry tools. Each test builds its state with the fixture's start on a
// list of profiles. A connect writes the config, starts the core and lets it run through the
// settle time. Only after that does it back up and set the system proxy. A disconnect stops the
// core and restores from that backup. Tests make the core fail, exit or be killed at chosen times
// through environment variables. They check each stage through the log, the signals, the registry,
// the backup and config files and the process pointer.
TEST_F(Session, ConnectAndDisconnect)
{
    auto state = start({node("Первый", "one.test"), node("Второй", "two.test")});
    // The window's close is intercepted while the state lives, so every close goes through the
    // controller.
    EXPECT_TRUE(window.intercepting);

    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    EXPECT_FALSE(state->busy());
    EXPECT_TRUE(state->sessionStart().has_value());
    ASSERT_TRUE(state->lastRttMs().has_value());
    const QStringList lines = logLines(*state);
    ASSERT_GE(lines.size(), 2);
    // Both nodes are named because auto mode lets the core pick among all profiles by least ping.
    EXPECT_EQ(lines.first(), QStringLiteral("Автовыбор по реальному ping: Xray проверяет 2 узла."));
    // The RTT is measured, so the expected line is built from lastRttMs.
    EXPECT_EQ(lines.last(), QStringLiteral("Xray подключён через auto leastPing (2 узла); HTTPS RTT %1 мс. "
                                           "Системный proxy включён.")
                                .arg(*state->lastRttMs()));
    // The proxy now points at the core's local port, with the local bypass list.
    EXPECT_EQ(tools.registry(), (QList<Value>{{"ProxyEnable", "REG_DWORD", "0x1"},
                                              {"ProxyServer", "REG_SZ", "127.0.0.1:17809"},
                                              {"ProxyOverride", "REG_SZ", "<local>;127.*;localhost"}}));
    // The backup file exists for as long as the proxy is changed, so a crash can be repaired at
    // the next start.
    EXPECT_TRUE(QFile::exists(Store::proxyBackupFile()));
    EXPECT_TRUE(QFile::exists(Store::configFile()));
    ASSERT_NE(state->process(), nullptr);
    EXPECT_EQ(state->process()->state(), QProcess::Running);

    // The clock counts from the session start and never wraps its hours.
    EXPECT_TRUE(state->log().startsWith(QStringLiteral("[09:05] ")));
    // 3723 s is 1 h 2 min 3 s, shown as 01:02:03.
    now = now.addSecs(3723);
    state->tick();
    EXPECT_EQ(state->sessionClock(), QStringLiteral("01:02:03"));
    // Adding 25 h minus the 3723 s already counted gives exactly 25 h since the start. The clock
    // shows 25:00:00, not 01:00:00.
    now = now.addSecs(25 * 3600 - 3723);
    state->tick();
    EXPECT_EQ(state->sessionClock(), QStringLiteral("25:00:00"));
    // 75 h more makes 100 h, and the hours field grows to three digits.
    now = now.addSecs(75 * 3600);
    state->tick();
    EXPECT_EQ(state->sessionClock(), QStringLiteral("100:00:00"));

    // The QPointer turns null if the process object is deleted after the disconnect, so the later
    // check cannot touch a freed object.
    QPointer<QProcess> core = state->process();
    runTask(state->togglePower());
    EXPECT_FALSE(state->connected());
    // The disconnect resets the clock to zero and clears the session start.
    EXPECT_EQ(state->sessionClock(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(state->sessionStart().has_value());
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("Xray остановлен, системный proxy восстановлен."));
    EXPECT_EQ(tools.registry(), kUserProxy);
    // The backup file is removed once the user's values are written back.
    EXPECT_FALSE(QFile::exists(Store::proxyBackupFile()));
    EXPECT_EQ(state->process(), nullptr);
    // The core may be deleted or only stopped. Either way it is no longer running, and the test
    // waits up to 3 s for that.
    EXPECT_TRUE(waitFor([&] { return !core || core->state() == QProcess::NotRunning; }, 3000));
}

TEST_F(Session, CoreThatRejectsItsConfiguration)
{
    // Exit code 1 with this output fails the core's config test, so the connect stops before the
    // core is started.
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_EXIT", "1");
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_STDOUT", "  Failed to start: bad outbound\n");
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_STDERR", "details\n");
    auto state = start({node("A", "one.test")});
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    runTask(state->togglePower());
    EXPECT_FALSE(state->connected());
    EXPECT_FALSE(state->busy());
    // The log keeps the core's stdout and stderr whole, while the notification holds only its
    // trimmed first line.
    EXPECT_TRUE(state->log().endsWith(
        QStringLiteral("Ошибка запуска: Сбой: Failed to start: bad outbound\ndetails\n")));
    // No registry or shell tool was called at all.
    EXPECT_TRUE(tools.calls().isEmpty());
    // The window says it too, in one short line of the core's words.
    ASSERT_EQ(notifications.count(), 1);
    EXPECT_EQ(notifications.first().at(0).toString(),
              QStringLiteral("Не удалось подключиться: Failed to start: bad outbound"));
}

TEST_F(Session, CoreThatExitsDuringTheSettleTime)
{
    // The core exits with code 7 after 150 ms, within the settle time, so the connect fails before
    // the proxy is changed.
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_AFTER_MS", "150");
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_CODE", "7");
    auto state = start({node("A", "one.test")});
    runTask(state->togglePower());
    EXPECT_FALSE(state->connected());
    const QStringList lines = logLines(*state);
    ASSERT_GE(lines.size(), 2);
    // The exit line comes before the connect's failure line, and both carry the code.
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Xray завершился с кодом 7."));
    EXPECT_EQ(lines.last(),
              QStringLiteral("Ошибка запуска: Сбой: Xray завершился сразу после запуска (код 7)."));
    EXPECT_TRUE(tools.calls().isEmpty()) << "the proxy is never touched";
    EXPECT_EQ(tools.registry(), kUserProxy);
}

TEST_F(Session, CoreThatExitsMidSession)
{
    // After 3000 ms the session is already up, so the exit comes while connected.
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_AFTER_MS", "3000");
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_CODE", "3");
    auto state = start({node("A", "one.test")});
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    EXPECT_TRUE(state->lastRttMs().has_value());
    // The controller notices the exit by itself and restores the proxy without any call from the
    // test.
    ASSERT_TRUE(waitFor([&] { return !state->connected(); }));
    const QStringList lines = logLines(*state);
    EXPECT_EQ(lines.last(), QStringLiteral("Xray завершился с кодом 3."));
    ASSERT_EQ(notifications.count(), 1);
    EXPECT_EQ(notifications.first().at(0).toString(),
              QStringLiteral("Xray завершился с кодом 3. Системный proxy восстановлен."));
    EXPECT_FALSE(state->lastRttMs().has_value()) << "the time of a tunnel that is gone is not shown";
    // What the core printed on its way out reached the log before its exit line.
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("stand-in core exits as told"));
    EXPECT_EQ(tools.registry(), kUserProxy);
    EXPECT_FALSE(QFile::exists(Store::proxyBackupFile()));
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(state->process(), nullptr);
    // The backup kept in memory is dropped together with its file once the restore is done.
    EXPECT_FALSE(state->proxyBackup().has_value());
}

// A core ended by a signal has no exit code to report.
TEST_F(Session, CoreKilledMidSessionStoppedUnexpectedly)
{
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_AFTER_MS", "3000");
    // Signal 9 ends the core without a normal exit, so the log must not report an exit code.
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_SIGNAL", "9");
    auto state = start({node("A", "one.test")});
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    ASSERT_TRUE(waitFor([&] { return !state->connected(); }));
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("Xray неожиданно остановился."));
    // The word for "code" appears nowhere in the log, so no line reports an exit code.
    EXPECT_FALSE(state->log().contains(QStringLiteral("код"))) << state->log().toStdString();
    EXPECT_EQ(tools.registry(), kUserProxy);
    EXPECT_EQ(state->process(), nullptr);
}

TEST_F(Session, CoreKilledDuringTheSettleTimeStoppedUnexpectedly)
{
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_AFTER_MS", "150");
    // Signal 15 within the settle time gives the settle-time form of the message, again without a
    // code.
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_SIGNAL", "15");
    auto state = start({node("A", "one.test")});
    runTask(state->togglePower());
    EXPECT_FALSE(state->connected());
    const QStringList lines = logLines(*state);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Xray неожиданно остановился."));
    EXPECT_EQ(lines.last(),
              QStringLiteral("Ошибка запуска: Сбой: Xray неожиданно остановился сразу после запуска."));
    EXPECT_FALSE(state->log().contains(QStringLiteral("код"))) << state->log().toStdString();
    EXPECT_TRUE(tools.calls().isEmpty()) << "the proxy is never touched";
}

TEST_F(Session, FailedRestoreIsRetriedByTheNextToggle)
{
    auto state = start({node("A", "one.test")});
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();

    // Makes the tools' writes fail, so the restore on disconnect fails.
    tools.setFailures(QStringLiteral("write"));
    runTask(state->togglePower());
    // A failed restore keeps the session connected and keeps the backup in memory and on disk, so
    // the user's values are not lost.
    EXPECT_TRUE(state->connected());
    EXPECT_TRUE(logLines(*state).last().startsWith(QStringLiteral("Ошибка остановки: Сбой: ")));
    EXPECT_TRUE(state->proxyBackup().has_value());
    EXPECT_TRUE(QFile::exists(Store::proxyBackupFile()));
    EXPECT_NE(tools.registry(), kUserProxy);

    tools.setFailures({});
    // With the kept backup the next toggle retries the disconnect and does not start a connect.
    runTask(state->togglePower());
    EXPECT_FALSE(state->connected());
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("Xray остановлен, системный proxy восстановлен."));
    EXPECT_EQ(tools.registry(), kUserProxy);
    EXPECT_FALSE(QFile::exists(Store::proxyBackupFile()));
}

TEST_F(Session, CloseWhileConnectedDisconnectsFirstAndOnlyOnce)
{
    auto state = start({node("A", "one.test")});
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected());

    // The first close starts the disconnect. The controller closes the window itself once the
    // disconnect is done.
    state->onWindowClose();
    state->onWindowClose(); // a second request during the sequence is ignored
    ASSERT_TRUE(waitFor([&] { return window.closeCount > 0; }));
    // Waits a little longer to show that no second close follows.
    QTest::qWait(200);
    EXPECT_EQ(window.closeCount, 1);
    // Interception is turned off so the window's own close can go through.
    EXPECT_FALSE(window.intercepting);
    EXPECT_TRUE(state->closing());
    EXPECT_FALSE(state->connected());
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("Xray остановлен, системный proxy восстановлен."));
    EXPECT_EQ(tools.registry(), kUserProxy);
}

TEST_F(Session, CloseWhileIdleClosesAtOnce)
{
    auto state = start({node("A", "one.test")});
    // With nothing running, the close skips the disconnect and writes no log.
    runTask(state->closeWindowSafely());
    EXPECT_EQ(window.closeCount, 1);
    EXPECT_FALSE(window.intercepting);
    EXPECT_TRUE(state->log().isEmpty());
}

TEST_F(Session, CloseDuringAConnectStopsItAfterItsStepAndThenCloses)
{
    auto state = start({node("A", "one.test")});
    // The connect task is held, not run, so the test can act while the controller is busy.
    auto connecting = state->togglePower();
    ASSERT_TRUE(state->busy());
    // A close during a connect only sets closeRequested, and the window waits for the connect's
    // current step.
    state->onWindowClose();
    EXPECT_TRUE(state->closeRequested());
    // Both calls end at once while busy. The single auto-select line shows that no second connect
    // started.
    runTask(state->togglePower()); // a tap on the connect control during a connect
    runTask(state->checkPing());   // and the latency action
    // Run to its end, the connect sees the close request and stops before the proxy is set, and
    // then the window closes.
    runTask(std::move(connecting));
    ASSERT_TRUE(waitFor([&] { return window.closeCount > 0; }));
    EXPECT_EQ(window.closeCount, 1);
    EXPECT_FALSE(state->connected());
    EXPECT_EQ(state->process(), nullptr);
    EXPECT_EQ(logLines(*state).filter(QStringLiteral("Автовыбор")).size(), 1);
    EXPECT_EQ(logLines(*state).last(),
              QStringLiteral("Ошибка запуска: Сбой: Подключение прервано: окно закрывается."));
    EXPECT_EQ(tools.registry(), kUserProxy) << "the proxy is left as the user had it";
    EXPECT_FALSE(QFile::exists(Store::proxyBackupFile()));
}

TEST_F(Session, RecoversAProxyLeftBehindAtStart)
{
    // A backup left behind while the registry still points at the core port is what an unclean
    // exit leaves.
    writeFileBytes(Store::proxyBackupFile(), R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"}})");
    tools.setRegistry({{"ProxyEnable", "REG_DWORD", "0x1"}, {"ProxyServer", "REG_SZ", "127.0.0.1:17809"}});
    auto state = start({node("A", "one.test")});
    // The repair runs at start without a connect. It writes back the backup's values, removes
    // those the backup lacks, and then deletes the file.
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(Store::proxyBackupFile()); }));
    EXPECT_EQ(tools.registry(), (QList<Value>{{"ProxyEnable", "REG_DWORD", "0x0"}}));
    // The repair writes no log line.
    EXPECT_TRUE(state->log().isEmpty());
}

TEST_F(Session, DisposalWhileConnectedKillsTheCoreAndLeavesTheProxy)
{
    auto state = start({node("A", "one.test")});
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected());
    QPointer<QProcess> core = state->process();
    // Destroying the state stops the core but does not restore the proxy. The backup file stays,
    // so the next start can repair it.
    state.reset();
    EXPECT_TRUE(!core || core->state() == QProcess::NotRunning || waitFor([&] { return !core; }, 3000));
    // Entry 1 is ProxyServer, still the core's local address.
    EXPECT_EQ(tools.registry()[1].data, QStringLiteral("127.0.0.1:17809"));
    EXPECT_TRUE(QFile::exists(Store::proxyBackupFile()));
}

// ---- The two checks --------------------------------------------------------------------

TEST_F(Session, ConfigCheckLogsTheCoresWords)
{
    auto state = start({node("A", "one.test")});
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    // When the core prints nothing, a passing check logs and notifies the same fixed line.
    runTask(state->checkConfig());
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("Xray принял конфигурацию."));
    ASSERT_EQ(notifications.count(), 1);
    EXPECT_EQ(notifications.takeFirst().at(0).toString(), QStringLiteral("Xray принял конфигурацию."));

    // When the core prints output, the log shows that output instead of the fixed line.
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_STDOUT", "Xray 26.3.27 (stand-in)\n");
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_STDERR", "warning: deprecated\n");
    runTask(state->checkConfig());
    EXPECT_TRUE(state->log().endsWith(QStringLiteral("] Xray 26.3.27 (stand-in)\nwarning: deprecated\n")));

    stand.setEnvironment("ZYKVORN_STANDIN_TEST_EXIT", "2");
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_STDOUT", "rejected\n");
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_STDERR", {});
    runTask(state->checkConfig());
    // A refusal logs the core's last line and notifies it after a fixed prefix.
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("rejected"));
    EXPECT_FALSE(state->busy() || state->pinging());
    ASSERT_EQ(notifications.count(), 2);
    EXPECT_EQ(notifications.takeLast().at(0).toString(),
              QStringLiteral("Xray отклонил конфигурацию: rejected"));

    // The real core's refusal starts with its banner; the window shows the complaint.
    notifications.clear();
    // A real core's refusal begins with banner lines and ends with a reason after a chain of '>'
    // separators.
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_STDOUT",
                         "Xray 25.2.21 (Xray, Penetrates Everything.) 3ba6b6a (go1.23.5 linux/amd64)\n"
                         "A unified platform for anti-censorship.\n"
                         "Failed to start: main: failed to load config files > invalid fingerprint\n");
    runTask(state->checkConfig());
    ASSERT_EQ(notifications.count(), 1);
    // The notification drops the banner. It puts the text after the last " > " first, with what
    // came before it in parentheses.
    EXPECT_EQ(
        notifications.takeLast().at(0).toString(),
        QStringLiteral("Xray отклонил конфигурацию: invalid fingerprint (Failed to start: main: failed to "
                       "load config files)"));
}

// A server the core would refuse is left out of the configuration with one log line,
// for the check and the connect alike, and the rest of the group works.
TEST_F(Session, ServerTheCoreWouldRefuseIsLeftOutWithALogLine)
{
    VlessProfile old = node("Старый", "old.test");
    // The core refuses this flow value, so the profile is left out when the config is built.
    old.flow = QStringLiteral("xtls-rprx-direct");
    auto state = start({old, node("Новый", "new.test")});
    const QString leftOut =
        QStringLiteral("Узел Старый пропущен: Xray не поддерживает flow «xtls-rprx-direct»: "
                       "подходят только xtls-rprx-vision и xtls-rprx-vision-udp443.");

    runTask(state->checkConfig());
    QStringList lines = logLines(*state);
    // The check logs one line for the skipped node before the core's verdict.
    EXPECT_EQ(lines, (QStringList{leftOut, QStringLiteral("Xray принял конфигурацию.")}));
    QFile config(Store::configFile());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const std::optional<Json> written = JsonText::parse(config.readAll());
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ((*written)["outbounds"].size(), 3u);
    // The new node's outbound comes first, so the refused node was not written.
    EXPECT_EQ((*written)["outbounds"][0]["settings"]["vnext"][0]["address"], "new.test");

    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    lines = logLines(*state);
    // The connect builds the config again and logs the skip a second time.
    EXPECT_EQ(lines.count(leftOut), 2);
    // Searching from index 1 finds the connect's copy at index 2, right after the check's two
    // lines and before the connect's own lines.
    EXPECT_EQ(lines.indexOf(leftOut, 1), 2); // before the connect's first own line
}

// The same for every kind of server the core refuses, as a settings file of an older
// version may hold them; the stand-in core refuses any configuration that carries a
// "reject." server, so a server that slipped through would fail the check and the connect.
TEST_F(Session, AServerTheCoreRefusesNeverStopsItsGroup)
{
    // Each case spoils one field of an otherwise good profile and gives the reason the skip line
    // must end with.
    struct Case {
        const char* kind;
        std::function<void(VlessProfile&)> spoil;
        QString reason;
    };
    const Case cases[] = {
        {"user id",
         [](VlessProfile& p) { p.uuid.chop(5); }, // 31 bytes: too long to be hashed, too short for a UUID
         QStringLiteral(
             "Xray не примет id пользователя (UUID): нужен UUID из 32 шестнадцатеричных цифр, можно с "
             "дефисами, или строка от 1 до 30 байт.")},
        {"port", [](VlessProfile& p) { p.port = 70000; },
         QStringLiteral("Xray не примет порт 70000: подходят числа от 1 до 65535.")},
        {"network", [](VlessProfile& p) { p.network = QStringLiteral("ws"); },
         QStringLiteral("Сеть (type) «ws» не поддерживается: подходят tcp и xhttp.")},
        {"REALITY key",
         [](VlessProfile& p) {
             p.realityEnabled = true;
             p.publicKey.clear();
         },
         QStringLiteral("Для VLESS Reality обязателен Public Key (pbk).")},
    };
    // Each case gets a new state, so every log count starts from zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The reject. host makes the test core refuse any config that still carries this node.
        VlessProfile old = node("Старый", "reject.old.test");
        c.spoil(old);
        auto state = start({node("Первый", "one.test"), old, node("Второй", "two.test")});
        const QString leftOut = QStringLiteral("Узел Старый пропущен: ") + c.reason;

        runTask(state->checkConfig());
        EXPECT_EQ(logLines(*state), (QStringList{leftOut, QStringLiteral("Xray принял конфигурацию.")}));
        // Skipping changes only the built config: the profile stays in the settings.
        EXPECT_EQ(state->settings().profiles.size(), 3) << "the server stays in the list";

        runTask(state->togglePower());
        ASSERT_TRUE(state->connected()) << state->log().toStdString();
        EXPECT_EQ(logLines(*state).count(leftOut), 2);
        runTask(state->togglePower());
        EXPECT_FALSE(state->connected());
    }
}

TEST_F(Session, ChecksWithOnlyTheDefaultProfile)
{
    // The test core appends to this file each time it runs, so if the file is absent, no core was
    // started.
    const QString runs = data.path(QStringLiteral("core-runs.log"));
    stand.setEnvironment("ZYKVORN_STANDIN_LOG", runs.toUtf8());
    // A default profile holds no link, so every action stops before a config is built.
    auto state = start({VlessProfile{}});
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    QSignalSpy dialogs(state.get(), &MainShellState::latencyDialogRequested);

    runTask(state->checkConfig());
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("Добавь ссылку VLESS Reality в подключении."));
    ASSERT_EQ(notifications.count(), 1);
    EXPECT_EQ(notifications.takeFirst().at(0).toString(),
              QStringLiteral("Добавь ссылку VLESS Reality в подключении."));

    runTask(state->togglePower());
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("Добавь ссылку VLESS Reality в подключении."));
    ASSERT_EQ(notifications.count(), 1);
    EXPECT_EQ(notifications.takeFirst().at(0).toString(),
              QStringLiteral("Добавь ссылку VLESS Reality в подключении."));

    // The latency check reports the same reason through its own prefixes in the log and the
    // notification, and opens no dialog.
    runTask(state->checkPing());
    const QString expected =
        QStringLiteral("Не удалось проверить соединение: Сбой: Добавь ссылку VLESS Reality в подключении.");
    ASSERT_EQ(notifications.count(), 1);
    EXPECT_EQ(notifications.takeFirst().at(0).toString(), expected);
    EXPECT_EQ(logLines(*state).last(),
              QStringLiteral("Ping не прошёл: Сбой: Добавь ссылку VLESS Reality в подключении."));
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_FALSE(state->pinging());
    EXPECT_FALSE(QFile::exists(runs)) << "no core was started";
}

TEST_F(Session, LatencyCheckReportsTheOnlyAnsweringNode)
{
    // Hosts that begin with refuse. fail their probe here, leaving B as the only node that
    // answers.
    auto state = start({node("A", "refuse.a.test"), node("B", "b.test"), node("C", "refuse.c.test")});
    std::shared_ptr<NodePingResultsHolder> holder;
    QString title;
    QList<QList<NodePingResult>> updates;
    // The handler keeps the holder and the title, and records every list the holder emits.
    QObject::connect(state.get(), &MainShellState::latencyDialogRequested,
                     [&](std::shared_ptr<NodePingResultsHolder> results, const QString& label) {
                         holder = results;
                         title = label;
                         QObject::connect(results.get(), &NodePingResultsHolder::resultsChanged,
                                          [&](const QList<NodePingResult>& list) { updates.append(list); });
                     });
    runTask(state->checkPing());
    ASSERT_TRUE(holder);
    EXPECT_EQ(title, QStringLiteral("Ключ · group-"));
    // The holder is released when the check ends. After that it ignores new lists.
    EXPECT_TRUE(holder->released());
    EXPECT_EQ(updates.size(), 3) << "one update after each probe";
    ASSERT_EQ(holder->results().size(), 3);
    // The reachable node is listed first. Its index 1 is B's place in the profile list.
    EXPECT_EQ(holder->results()[0].index, 1);
    EXPECT_EQ(holder->results()[0].status, NodePingStatus::reachable);
    ASSERT_TRUE(state->lastRttMs().has_value());
    // The best latency of the check also becomes lastRttMs.
    EXPECT_EQ(holder->results()[0].latency, state->lastRttMs());
    const QStringList lines = logLines(*state);
    // Three nodes are probed by at most three processes at a time.
    EXPECT_EQ(lines.first(), QStringLiteral("HTTPS RTT: проверка 3 узлов, максимум 3 процесса."));
    EXPECT_EQ(lines.last(), QStringLiteral("Лучший HTTPS RTT: %1 мс · b.test.").arg(*state->lastRttMs()));
    EXPECT_FALSE(state->pinging());

    // A released holder takes no more lists: an open dialog keeps the last one.
    holder->set({});
    EXPECT_EQ(holder->results().size(), 3);
}

TEST_F(Session, LatencyCheckWithNoAnsweringNodeClearsTheLastTime)
{
    auto state = start({node("A", "one.test")});
    runTask(state->togglePower());
    // The connect leaves a measured time behind, which the failed check must then clear.
    ASSERT_TRUE(state->lastRttMs().has_value());
    runTask(state->togglePower());

    AppSettings& settings = state->settings();
    // Editing the settings in place changes what the next check probes.
    settings.profiles = {node("A", "refuse.a.test"), node("B", "refuse.b.test")};
    runTask(state->checkPing());
    EXPECT_FALSE(state->lastRttMs().has_value());
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("HTTPS RTT: узлы выбранной подписки недоступны."));
}

// ---- What the session learns from the core ------------------------------------------------

TEST_F(Session, TheNodesThatCarryTheCheckAndAnswerFastestAreRememberedAsGood)
{
    const VlessProfile first = node("A", "one.test");
    const VlessProfile second = node("B", "b.test");
    auto state = start({first, second});
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    // The core's access log names the node that carried the tunnel check.
    EXPECT_EQ(state->settings().goodNodeKey, first.dedupeKey());
    EXPECT_TRUE(readFileBytes(Store::settingsFile()).contains("\"good_node\"")) << "kept for the next start";
    runTask(state->togglePower());

    // With A refused, B is the only node that answers, and so the fastest of the check.
    state->settings().profiles = {node("A", "refuse.one.test"), second};
    runTask(state->checkPing());
    EXPECT_EQ(state->settings().goodNodeKey, second.dedupeKey()) << "the fastest of the check";
    // ConfigBuilder lists the remembered good node first.
    EXPECT_EQ(ConfigBuilder::nodes(state->settings()).first().server, QStringLiteral("b.test"))
        << "and the next configuration starts with it";
}

TEST_F(Session, TheCoresFailedChecksOfANodeAreOneLogLine)
{
    auto state = start({node("A", "one.test"), node("B", "dead.b.test"), node("C", "dead.c.test")});
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    // The stand-in reports a failed check of each dead node every 100 ms.
    QTest::qWait(1200);
    const QStringList lines = logLines(*state);
    // The core's raw error lines never reach the log.
    EXPECT_EQ(lines.filter(QStringLiteral("error ping")).size(), 0) << state->log().toStdString();
    // The repeated failures of one node are folded into one line naming the node and the core's
    // reason.
    EXPECT_EQ(lines
                  .filter(QStringLiteral("Узел B не прошёл проверку ядра: dial tcp 192.0.2.1:443: connect: "
                                         "connection refused"))
                  .size(),
              1);
    EXPECT_EQ(lines.filter(QStringLiteral("Узел C не прошёл проверку ядра")).size(), 1);
}

} // namespace
