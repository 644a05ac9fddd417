// How a session ends on every path, with real processes and real files: a second client,
// the system ending the client (SIGTERM) while connected or checking, a client killed
// outright, closing the window while a connect or a check runs, a port another program
// holds, and settings that cannot be read or written.

#include "app/single_instance.h"
#include "local_http_server.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "session_stand.h"
#include "xray/node_ping_results_holder.h"
#include "xray/xray_runtime.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace SessionTest;
using namespace std::chrono_literals;

QString binary(const char* name)
{
    // Joins the name to the folder given in ZYKVORN_TEST_BIN, where the tests expect the programs
    // built beside them, such as session_client and zykvorn.
    return QDir(qEnvironmentVariable("ZYKVORN_TEST_BIN")).filePath(QString::fromLatin1(name));
}

// One line per run of the stand-in core: mode, process id, base port, folder, data folder.
struct CoreRun {
    // The run's first field; serviceCores keeps only runs whose mode is "run" and leaves every
    // other mode out.
    QByteArray mode;
    qint64 processId = 0;
    // The run's third field; the latency test takes basePort + 1 as that run's HTTP port, so a run
    // logged with base 17808 is looked for on 17809.
    quint16 basePort = 0;
};

// Reads the whole log anew on each call, so callers poll it to see runs added since. A line such
// as "run 4242 17808 /x /y" becomes {run, 4242, 17808}; the folders are ignored, and a line with
// fewer than three fields, such as the empty one after the final newline, is skipped.
QList<CoreRun> coreRuns(const QString& log)
{
    QList<CoreRun> runs;
    for (const QByteArray& line : readFileBytes(log).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 3)
            runs.append({fields[0], fields[1].toLongLong(), static_cast<quint16>(fields[2].toUInt())});
    }
    return runs;
}

// An empty /proc stat means no such process could be read; otherwise the state letter follows the
// parenthesised command name, so ") Z " marks a zombie, which counts as dead here.
bool alive(qint64 processId)
{
    // A process that has ended but not been reaped yet is gone as far as anyone can tell.
    const QByteArray status = readFileBytes(QStringLiteral("/proc/%1/stat").arg(processId));
    return !status.isEmpty() && !status.contains(") Z ");
}

// Every running curl that goes through one of the given HTTP ports.
QList<qint64> curlsThrough(const QList<quint16>& httpPorts)
{
    // Walks every numeric /proc entry that is still alive, so a curl that has exited but not been
    // reaped is not counted.
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 processId = entry.toLongLong(&number);
        if (!number || !alive(processId))
            continue;
        const QByteArray commandLine = readFileBytes(QStringLiteral("/proc/%1/cmdline").arg(processId));
        // /proc cmdline separates arguments with NUL bytes, so everything before the first NUL is
        // the program as it was started, either bare "curl" or a path ending in "/curl".
        const QByteArray program = commandLine.left(commandLine.indexOf('\0'));
        if (program != "curl" && !program.endsWith("/curl"))
            continue;
        // A curl is appended once for each given port whose proxy URL appears in its command line,
        // so the count is of matches rather than of distinct processes.
        for (const quint16 port : httpPorts) {
            if (commandLine.contains("http://127.0.0.1:" + QByteArray::number(port)))
                found << processId;
        }
    }
    return found;
}

class Endings : public Session {
protected:
    Endings()
    {
        runsLog = data.path(QStringLiteral("core-runs.log"));
        stand.setEnvironment("ZYKVORN_STANDIN_LOG", runsLog.toUtf8());
    }

    // A core of the user's own, named in settings.json, for a client process that has no
    // built-in core beside it.
    void storeWithOwnCore(const QList<VlessProfile>& profiles)
    {
        AppSettings settings;
        settings.profiles = profiles;
        settings.xrayPath = XrayTestStand::installCore(data.path(QStringLiteral("own core")));
        Store::saveNow(settings);
    }

    // The session without a window in a process of its own, doing what is asked.
    std::unique_ptr<QProcess> startClient(const QString& what, const QByteArray& until)
    {
        // Runs session_client with one argument and waits until its output contains until or the
        // process has stopped. These are EXPECTs, so a client that never reached that point is
        // still returned, and the caller's own ASSERT on the output stops the test.
        auto client = std::make_unique<QProcess>();
        client->setProgram(binary("session_client"));
        client->setArguments({what});
        client->start();
        EXPECT_TRUE(client->waitForStarted(10000));
        EXPECT_TRUE(waitFor([&] {
            return client->state() != QProcess::Running || output(*client).contains(until);
        })) << output(*client).toStdString();
        return client;
    }

    // readAllStandardOutput drains what it reads, so the bytes are kept in clientOutput and every
    // call returns all the output so far; a word printed between two calls is never lost.
    QByteArray output(QProcess& client)
    {
        clientOutput += client.readAllStandardOutput();
        return clientOutput;
    }

    // Process ids of the cores started to carry a session, leaving out every run of another mode.
    QList<qint64> serviceCores() const
    {
        QList<qint64> cores;
        for (const CoreRun& run : coreRuns(runsLog)) {
            if (run.mode == "run")
                cores << run.processId;
        }
        return cores;
    }

    QString runsLog;
    QByteArray clientOutput;
};

// ---- One client at a time --------------------------------------------------------------

TEST_F(Endings, ASecondClientBringsTheFirstForwardAndLeavesEverythingAlone)
{
    // The test itself claims the single-instance lock in the data folder, standing in for the
    // first client, so the zykvorn process started below finds it taken.
    SingleInstance first(Store::dir());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Ours);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    auto state = start({node("A", "one.test")});
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    // Settings bytes, registry values and the count of proxy calls are taken after the connect, so
    // anything the second client changed would show up as a difference.
    const QByteArray settingsBefore = readFileBytes(Store::settingsFile());
    const QList<Value> proxyBefore = tools.registry();
    const int callsBefore = static_cast<int>(tools.calls().size());

    QProcess second;
    second.setProgram(binary("zykvorn"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the full client run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.start();
    ASSERT_TRUE(second.waitForStarted(10000));
    // A second client is expected to exit by itself with code 0 after asking the first to come
    // forward, within twenty seconds.
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return activations.count() == 1; }, 5000)) << "the first window comes forward";

    EXPECT_EQ(readFileBytes(Store::settingsFile()), settingsBefore);
    EXPECT_EQ(tools.registry(), proxyBefore);
    EXPECT_EQ(tools.calls().size(), callsBefore) << "the second client never touched the proxy";
    ASSERT_NE(state->process(), nullptr);
    EXPECT_EQ(state->process()->state(), QProcess::Running);
    EXPECT_EQ(serviceCores().size(), 1);
    // A request through the running tunnel, so the first session is proven to carry traffic and
    // not merely to have a process.
    EXPECT_NO_THROW(runTask(XrayRuntime::verifyTunnel())) << "the first session still carries traffic";
    EXPECT_TRUE(state->connected());
}

// ---- The system ends the client ---------------------------------------------------------

TEST_F(Endings, TerminationWhileConnectedEndsTheCoreAndRestoresTheProxy)
{
    storeWithOwnCore({node("A", "one.test")});
    std::unique_ptr<QProcess> client = startClient(QStringLiteral("connect"), "connected");
    ASSERT_TRUE(output(*client).contains("connected\n")) << output(*client).toStdString();
    ASSERT_EQ(serviceCores().size(), 1);
    const qint64 core = serviceCores().first();
    ASSERT_TRUE(alive(core));
    // Index 1 is where kUserProxy keeps ProxyServer; while the client is connected it holds the
    // local HTTP port instead of the user's proxy.
    ASSERT_EQ(tools.registry()[1].data, QStringLiteral("127.0.0.1:17809"));

    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
    ASSERT_TRUE(client->waitForFinished(10000));
    // A normal exit shows that SIGTERM was handled and exec returned, rather than the signal
    // ending the process; the "ended" printed after exec confirms it.
    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit) << "the client ended on its own terms";
    EXPECT_TRUE(output(*client).endsWith("ended\n"));
    EXPECT_FALSE(alive(core));
    // The registry must equal the user's three values exactly, and the backup taken at connect
    // must be gone.
    EXPECT_EQ(tools.registry(), kUserProxy);
    EXPECT_FALSE(QFile::exists(Store::proxyBackupFile()));
}

TEST_F(Endings, TerminationDuringALatencyCheckEndsEveryProbe)
{
    // Cores that listen but never answer: each probe's curl waits on its core.
    storeWithOwnCore({node("A", "stall.a.test"), node("B", "stall.b.test"), node("C", "stall.c.test"),
                      node("D", "stall.d.test")});
    std::unique_ptr<QProcess> client = startClient(QStringLiteral("ping"), "pinging");
    // Four nodes but only three runs: the test waits for three probes to be running at once, and
    // the fourth node has none.
    ASSERT_TRUE(waitFor([&] { return coreRuns(runsLog).size() == 3; }));
    QList<quint16> httpPorts;
    for (const CoreRun& run : coreRuns(runsLog))
        httpPorts << quint16(run.basePort + 1);
    // Each probe's curl must be in flight through its core's HTTP port before the signal, so the
    // check below proves they were ended and not just never started.
    ASSERT_TRUE(waitFor([&] { return curlsThrough(httpPorts).size() == 3; }));

    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
    ASSERT_TRUE(client->waitForFinished(10000));
    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
    for (const CoreRun& run : coreRuns(runsLog))
        EXPECT_FALSE(alive(run.processId)) << run.processId;
    EXPECT_TRUE(curlsThrough(httpPorts).isEmpty());
    // Still three runs after the client ended, so the ending did not let the waiting fourth probe
    // start.
    EXPECT_EQ(coreRuns(runsLog).size(), 3) << "no fourth probe was started";
    EXPECT_EQ(tools.registry(), kUserProxy);
}

// SIGKILL gives the client no chance to clean up, so the orphaned core has to end on its own.
TEST_F(Endings, AClientKilledOutrightTakesItsCoreAlongAndTheNextStartRunsExactlyOne)
{
    storeWithOwnCore({node("A", "one.test")});
    std::unique_ptr<QProcess> client = startClient(QStringLiteral("connect"), "connected");
    ASSERT_EQ(serviceCores().size(), 1);
    const qint64 orphan = serviceCores().first();
    ::kill(static_cast<pid_t>(client->processId()), SIGKILL);
    ASSERT_TRUE(client->waitForFinished(5000));
    EXPECT_TRUE(waitFor([&] { return !alive(orphan); }, 5000)) << "the core ends with its client";

    // A session in this process reads the settings saved by storeWithOwnCore, so it starts the
    // same core, and processEvents lets the settings load before the connect, as start() does.
    auto state = std::make_unique<MainShellState>(&window);
    state->setSettleTime(400ms);
    QCoreApplication::processEvents();
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    int running = 0;
    for (const qint64 core : serviceCores())
        running += alive(core) ? 1 : 0;
    // The orphan's run stays in the log, so the check counts only living service cores: the dead
    // orphan plus the new core gives exactly one.
    EXPECT_EQ(running, 1);
}

// ---- Closing while something runs --------------------------------------------------------

TEST_F(Endings, ClosingDuringALatencyCheckEndsItAtOnce)
{
    auto state = start({node("A", "stall.a.test"), node("B", "stall.b.test"), node("C", "stall.c.test"),
                        node("D", "stall.d.test")});
    std::shared_ptr<NodePingResultsHolder> holder;
    QObject::connect(
        state.get(), &MainShellState::latencyDialogRequested,
        [&](std::shared_ptr<NodePingResultsHolder> results, const QString&) { holder = results; });
    // The check's task is held and run to its end last, after the close has ended it.
    auto checking = state->checkPing();
    ASSERT_TRUE(waitFor([&] { return coreRuns(runsLog).size() == 3; }));

    QElapsedTimer closing;
    closing.start();
    // The stalled probes would wait about ten seconds each; closing must cancel them, and the
    // window is expected to close within five seconds.
    state->onWindowClose();
    ASSERT_TRUE(waitFor([&] { return window.closeCount == 1; }, 10000));
    EXPECT_LT(closing.elapsed(), 5000) << "not the ten seconds of a stalled probe";
    EXPECT_FALSE(state->pinging());
    for (const CoreRun& run : coreRuns(runsLog))
        EXPECT_TRUE(waitFor([&] { return !alive(run.processId); }, 3000)) << run.processId;
    EXPECT_EQ(coreRuns(runsLog).size(), 3) << "no probe starts after the close";
    ASSERT_TRUE(holder);
    // Every node's result reads cancelled, including the fourth, which never got a probe.
    for (const NodePingResult& result : holder->results())
        EXPECT_EQ(result.status, NodePingStatus::cancelled) << result.profile.server.toStdString();
    EXPECT_EQ(logLines(*state).last(), QStringLiteral("HTTPS RTT: проверка остановлена."));
    runTask(std::move(checking));
}

TEST_F(Endings, TheDialogsStopEndsTheCheckAndKeepsWhatWasMeasured)
{
    // Only the first node answers; the other three stall, so stopping finds one result measured
    // and three still open.
    auto state = start({node("A", "b.test"), node("B", "stall.b.test"), node("C", "stall.c.test"),
                        node("D", "stall.d.test")});
    std::shared_ptr<NodePingResultsHolder> holder;
    QObject::connect(
        state.get(), &MainShellState::latencyDialogRequested,
        [&](std::shared_ptr<NodePingResultsHolder> results, const QString&) { holder = results; });
    auto checking = state->checkPing();
    // Checked straight after checkPing returns, so the dialog signal must come before the check
    // first waits.
    ASSERT_TRUE(holder);
    ASSERT_TRUE(waitFor([&] { return !holder->results().isEmpty() && holder->results().first().latency; }));
    state->cancelPing();
    runTask(std::move(checking));
    EXPECT_FALSE(state->pinging());
    EXPECT_TRUE(holder->released());
    ASSERT_EQ(holder->results().size(), 4);
    EXPECT_EQ(holder->results().first().status, NodePingStatus::reachable);
    for (qsizetype i = 1; i < 4; ++i)
        EXPECT_EQ(holder->results()[i].status, NodePingStatus::cancelled) << i;
    // The measured latency of the one reachable node is kept as the session's last RTT, even
    // though the check was stopped.
    EXPECT_EQ(state->lastRttMs(), holder->results().first().latency);
    EXPECT_EQ(window.closeCount, 0) << "stopping a check closes nothing";
}

// ---- Ports, and the retried tunnel check ------------------------------------------------

TEST_F(Endings, APortAnotherProgramHoldsIsNamedAndNoCoreStarts)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 17809));
    auto state = start({node("A", "one.test")});
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    runTask(state->togglePower());
    EXPECT_FALSE(state->connected());
    EXPECT_TRUE(serviceCores().isEmpty());
    ASSERT_EQ(notifications.count(), 1);
    EXPECT_EQ(notifications.first().at(0).toString(),
              QStringLiteral("Не удалось подключиться: Порт 127.0.0.1:17809 (HTTP) занят другой программой. "
                             "Закрой её или освободи порт и подключись снова."));
    // No proxy call at all: the port is checked before the proxy is switched and before any core
    // starts.
    EXPECT_TRUE(tools.calls().isEmpty()) << "the proxy is never touched";
}

TEST_F(Endings, TheTunnelCheckIsTriedAgainUntilTheCoreAnswers)
{
    // The core refuses every request for its first 1.5 seconds, as the real one does while
    // its balancer still sends everything to a dead node.
    auto state = start({node("A", "late-1500.test")});
    QElapsedTimer connecting;
    connecting.start();
    runTask(state->togglePower());
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    EXPECT_GE(connecting.elapsed(), 1500);
    EXPECT_GE(stand.checkRequests(), 1);
    EXPECT_EQ(tools.registry()[1].data, QStringLiteral("127.0.0.1:17809")) << "switched only after a pass";
}

TEST_F(Endings, TheTunnelCheckGivesUpWhenItsTimeIsOver)
{
    auto state = start({node("A", "late-30000.test")});
    // Shrinks the retry window to 2.5 seconds against a node that answers only after 30, so the
    // connect must give up, well inside nine seconds.
    state->setTunnelCheckWindow(2500ms);
    QElapsedTimer connecting;
    connecting.start();
    runTask(state->togglePower());
    EXPECT_FALSE(state->connected());
    EXPECT_LT(connecting.elapsed(), 9000);
    EXPECT_EQ(
        logLines(*state).last(),
        QStringLiteral("Ошибка запуска: Сбой: Xray запущен, но контрольный запрос через туннель не прошёл."));
    EXPECT_TRUE(tools.calls().isEmpty()) << "the proxy is never touched";
}

// ---- Subscriptions fetched at start ------------------------------------------------------

TEST_F(Endings, AStartUpRefreshWaitsForAConnectAndLeavesTheSessionAlone)
{
    QList<QPointer<QTcpSocket>> held;
    // The handler keeps the socket without answering, so the fetch hangs until the test replies on
    // it.
    LocalHttpServer subscription(
        [&held](const LocalHttpServer::Request&, QTcpSocket* socket) { held << socket; });
    AppSettings stored;
    // The node answers only after a while, so the connect takes its time.
    stored.profiles = {node("A", "late-1500.test")};
    stored.subscriptionSources = {{.groupId = QStringLiteral("group-1"),
                                   .address = subscription.url(QStringLiteral("/sub")),
                                   .refreshedAt = now.toUTC().addSecs(-13 * 3600)}};
    Store::saveNow(stored);
    auto state = std::make_unique<MainShellState>(&window, [this] { return now; });
    state->setSettleTime(400ms);
    ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); })) << "the stale subscription is fetched";

    auto connecting = state->togglePower();
    ASSERT_TRUE(state->busy());
    const QByteArray links = "vless://id-7@node7.example:443?type=tcp&security=none#n7\n";
    LocalHttpServer::reply(held.takeFirst(), 200, links);
    // Downloaded, but the servers change only once the connect is over.
    QTest::qWait(300);
    ASSERT_TRUE(state->busy());
    EXPECT_EQ(state->settings().profiles.first().server, QStringLiteral("late-1500.test"));
    runTask(std::move(connecting));
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    ASSERT_TRUE(waitFor([&] { return state->settings().profiles.first().server == u"node7.example"; }));
    // The session runs on with the core it started with.
    ASSERT_NE(state->process(), nullptr);
    // The new profile list does not restart the session: the same core keeps running and no second
    // service core is logged.
    EXPECT_EQ(state->process()->state(), QProcess::Running);
    EXPECT_EQ(serviceCores().size(), 1);
}

// ---- Settings that cannot be read or written ---------------------------------------------

// Runs the test's body as an unprivileged user where the test runs as root, who reads and
// writes every file whatever its mode.
// The real ids change too, as access checks go by them; root stays the saved id, so
// the test can come back.
class AsUnprivilegedUser {
public:
    // Acts only when the effective user is root; for anyone else the body runs as that user. The
    // group goes first, because once the user ids are no longer root setresgid is refused. Root is
    // kept as the saved user id so the destructor can switch back.
    AsUnprivilegedUser()
    {
        if (::geteuid() == 0)
            m_switched = ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
    }
    ~AsUnprivilegedUser()
    {
        // The user ids are restored first, because setting the group ids back needs root again.
        if (m_switched) {
            [[maybe_unused]] const int user = ::setresuid(0, 0, 0);
            [[maybe_unused]] const int group = ::setresgid(0, 0, 0);
        }
    }
    // Copies are deleted, so the ids are switched back exactly once.
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

private:
    // True only when both the group and the user were switched.
    bool m_switched = false;
};

TEST_F(Endings, SettingsThatCannotBeReadAreNeverWrittenOver)
{
    AppSettings stored;
    stored.profiles = {node("A", "one.test"), node("B", "two.test"), node("C", "three.test")};
    stored.directDomains = {QStringLiteral("intranet.example")};
    Store::saveNow(stored);
    const QByteArray bytes = readFileBytes(Store::settingsFile());
    // Another account's file, in a folder anyone may write to.
    ::chmod(QFile::encodeName(data.root()).constData(), 0777);
    ::chmod(QFile::encodeName(Store::dir()).constData(), 0777);
    ::chmod(QFile::encodeName(Store::settingsFile()).constData(), 0000);
    {
        AsUnprivilegedUser user;
        auto state = std::make_unique<MainShellState>(&window);
        QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
        QCoreApplication::processEvents();
        // With an unreadable file the session runs on empty defaults and says why in a
        // notification.
        EXPECT_EQ(state->settings().toJson(), AppSettings{}.toJson());
        ASSERT_TRUE(waitFor([&] { return notifications.count() >= 1; }, 2000));
        const QString said = notifications.first().at(0).toString();
        EXPECT_TRUE(
            said.startsWith(QStringLiteral("Не удалось прочитать файл настроек ") + Store::settingsFile()))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("нет доступа к файлу"))) << said.toStdString();

        state->settings().directDomains.append(QStringLiteral("added.example"));
        EXPECT_THROW(runTask(state->save()), StateError);
        EXPECT_TRUE(state->unsavedChanges());
        EXPECT_TRUE(
            notifications.last().at(0).toString().startsWith(QStringLiteral("Настройки не сохранены: ")));
        // Destroyed inside the scope, while still unprivileged, so anything it writes on the way
        // out is also refused, before root comes back.
        state.reset();
    }
    ::chmod(QFile::encodeName(Store::settingsFile()).constData(), 0600);
    EXPECT_EQ(readFileBytes(Store::settingsFile()), bytes) << "byte for byte what the user had";
}

struct SaveFailure {
    // name picks the setup below and gives the test its name; reason is the expected middle of the
    // notification.
    const char* name;
    const char* reason;
};

class FailedSave : public Endings, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(FailedSave, SaysWhyInTheWindowAndTheNextSaveWritesTheChange)
{
    auto state = start({node("A", "one.test")});
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    const QString case_ = QString::fromLatin1(GetParam().name);
    // mend removes the cause before the second save; unmount is kept apart because it may run only
    // after the session is gone.
    std::function<void()> mend;
    std::function<void()> unmount = [] {};
    std::optional<AsUnprivilegedUser> user;
    if (case_ == u"folder") {
        QFile::remove(Store::settingsFile());
        // A folder created at the settings file's own path, so the save cannot write a file there.
        QDir().mkpath(Store::settingsFile());
        mend = [] { QDir(Store::settingsFile()).removeRecursively(); };
    } else if (case_ == u"read-only") {
        ::chmod(QFile::encodeName(Store::dir()).constData(), 0555);
        ::chmod(QFile::encodeName(data.root()).constData(), 0777);
        user.emplace();
        // Switching back to root comes first, since only root can change a folder's mode after the
        // user was dropped.
        mend = [&] {
            user.reset();
            ::chmod(QFile::encodeName(Store::dir()).constData(), 0700);
        };
    } else if (case_ == u"full") {
        // A small disk of its own, in a mount namespace of this test process alone.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", QFile::encodeName(Store::dir()).constData(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "no mount namespace for a small disk here";
        // Files written before the mount, such as the settings from start(), are hidden beneath
        // the 64 KiB tmpfs; the filler writes 1 KiB blocks until one is short or a flush fails,
        // leaving no room for a save.
        QFile filler(Store::dir() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(1024, 'x')) == 1024 && filler.flush()) {
        }
        filler.close();
        mend = [] { QFile::remove(Store::dir() + QStringLiteral("/filler")); };
        // A lazy unmount, run after the session has been destroyed.
        unmount = [] { ::umount2(QFile::encodeName(Store::dir()).constData(), MNT_DETACH); };
    }

    state->settings().directDomains.append(QStringLiteral("added.example"));
    EXPECT_THROW(runTask(state->save()), StateError);
    EXPECT_TRUE(state->unsavedChanges());
    ASSERT_GE(notifications.count(), 1);
    // Expected shape: the prefix, the reason, ": ", the file's path and a final full stop; for
    // "folder" this reads "Настройки не сохранены: на месте файла находится папка: " followed by
    // the path and ".".
    EXPECT_EQ(notifications.last().at(0).toString(), QStringLiteral("Настройки не сохранены: ") +
                                                         QString::fromUtf8(GetParam().reason) +
                                                         QStringLiteral(": ") + Store::settingsFile() + u'.');

    mend();
    // With the cause gone, the same session saves again, and the pending change reaches the file.
    runTask(state->save());
    EXPECT_FALSE(state->unsavedChanges());
    EXPECT_TRUE(readFileBytes(Store::settingsFile()).contains("added.example"));
    state.reset();
    unmount();
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSave,
                         ::testing::Values(SaveFailure{"folder", "на месте файла находится папка"},
                                           SaveFailure{"read-only", "нет доступа к папке"},
                                           SaveFailure{"full", "на диске нет места"}),
                         [](const auto& testCase) {
                             // GoogleTest parameter names may contain only letters, digits and
                             // underscores, so the hyphenated "read-only" is renamed, while
                             // "folder" and "full" are used as they are.
                             return std::string(testCase.param.name) == "read-only"
                                        ? std::string("ReadOnlyFolder")
                                        : std::string(testCase.param.name);
                         });

} // namespace
