/*
 * Checks XrayRuntime: where its runtime folder lies, how the packaged core and data files are
 * copied there, which core is chosen and where its data files come from, the messages when none is
 * found, port checks, ending a core left by a crash, running the core's configuration check and
 * starting it, and verifying the tunnel with curl. The fixture pairs a TempDataDir with an
 * XrayTestStand, whose packaged core is steered through environment variables set on the stand.
 * writeConfig writes a one-node configuration for each base port. TunnelTest starts such a core
 * before each of its tests, waits for its HTTP inbound, and kills it afterwards.
 */
#include "local_http_server.h"
#include "model/store.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/process_runner.h"
#include "run_task.h"
#include "temp_data_dir.h"
#include "xray/config_builder.h"
#include "xray/xray_runtime.h"
#include "xray_test_stand.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using TestSupport::runTask;

// The exact message of the StateError that verifyTunnel raises when the request through the tunnel
// does not come back as expected.
const QString kTunnelFailure = QStringLiteral("Xray запущен, но контрольный запрос через туннель не прошёл.");

// Two neighbouring ports free now, for a core started a moment later. They are drawn
// below the systems' ephemeral ranges (Linux from 32768, Windows from 49152): a port the
// system handed out for listening on port 0 may be given again to any outgoing connection
// of the tests running beside this one before the core binds it.
quint16 freePortPair()
{
    // Up to fifty random tries. Each try holds both ports only while its two servers exist.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // bounded excludes its upper end, so port is at most 31999 and port + 1 at most 32000.
        const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 32000));
        QTcpServer first;
        QTcpServer second;
        // The second listen is tried only if the first succeeds. Both servers close at the end of
        // the iteration, which frees the pair for the core.
        if (first.listen(QHostAddress::LocalHost, port) && second.listen(QHostAddress::LocalHost, port + 1))
            return port;
    }
    // Zero when every try failed. Tests that need a real port assert that it is not zero.
    return 0;
}

class XrayRuntimeTest : public ::testing::Test {
protected:
    // Path inside the runtime folder, whether or not the file exists yet.
    QString runtimeFile(const QString& name) const { return QDir(XrayRuntime::runtimeDir()).filePath(name); }
    QString coreFile() const { return runtimeFile(Platform::coreFileName()); }
    QString assetFile(const QString& name) const
    {
        // The stand's packaged copy, under the platform's core asset folder.
        return QDir(stand.assetRoot()).filePath(Platform::coreAssetFolder() + u'/' + name);
    }

    // A configuration for one node on the given base port, written into the data folder.
    QString writeConfig(quint16 basePort, const QString& server = QStringLiteral("node.example.com"))
    {
        // The node has only a server and an id. The inbounds listen on basePort and basePort + 1,
        // as TunnelTest uses them.
        AppSettings nodes{.profiles = {VlessProfile{.server = server, .uuid = QStringLiteral("id")}}};
        // The port in the file name keeps configurations for different ports apart.
        const QString file = data.path(QStringLiteral("config-%1.json").arg(basePort));
        // Written directly rather than through ConfigBuilder::write, so Store's own config file is
        // not involved.
        writeFileBytes(file, JsonText::indented(ConfigBuilder::build(nodes, basePort)));
        return file;
    }

    // The data folder is built first, then the stand with its check endpoint. settings starts at
    // its defaults and each test changes what it needs.
    TempDataDir data;
    XrayTestStand stand{ConfigBuilder::connectivityCheckUrl};
    AppSettings settings;
};

TEST_F(XrayRuntimeTest, RuntimeFolderIsVersionedUnderTheDataFolder)
{
    EXPECT_EQ(XrayRuntime::runtimeDir(), Platform::joinPath({Store::dir(), "runtime", "xray-26.3.27"}));
    EXPECT_FALSE(QFileInfo::exists(XrayRuntime::runtimeDir())) << "the getter creates nothing";
}

TEST_F(XrayRuntimeTest, FirstResolveCopiesAllThreeFilesAndASecondWritesNothing)
{
    // The first resolve makes the folder and copies the core and both data files byte for byte.
    const QString resolved = runTask(XrayRuntime::resolveExecutable(settings));
    EXPECT_EQ(resolved, coreFile());
    for (const QString& name :
         {Platform::coreFileName(), QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat")})
        EXPECT_EQ(readFileBytes(runtimeFile(name)), readFileBytes(assetFile(name))) << name.toStdString();
    // The copied core is marked executable.
    EXPECT_TRUE(QFileInfo(coreFile()).isExecutable());
    // Hidden files are listed too, so a leftover dot-named temporary copy would push the count
    // above three.
    EXPECT_EQ(QDir(XrayRuntime::runtimeDir()).entryList(QDir::Files | QDir::Hidden).size(), 3)
        << "no temporary copies are left behind";

    // After the package changes, a second resolve leaves every copy as it was.
    writeFileBytes(assetFile(QStringLiteral("geosite.dat")), "newer asset");
    writeFileBytes(assetFile(Platform::coreFileName()), "newer core");
    runTask(XrayRuntime::resolveExecutable(settings));
    EXPECT_NE(readFileBytes(runtimeFile(QStringLiteral("geosite.dat"))), QByteArray("newer asset"));
    EXPECT_NE(readFileBytes(coreFile()), QByteArray("newer core"));
}

// The runtime folder as an older package left it: its core and data files are replaced by
// the package's at the first use of a run, whatever their size; a copy that is already the
// package's is left as it is.
TEST_F(XrayRuntimeTest, CopiesThatDifferFromThePackageAreReplacedAtTheFirstUseOfARun)
{
    // geoip.dat is written empty here and overwritten with the package's bytes below. geosite.dat
    // differs in content, and the core differs only by trailing bytes.
    writeFileBytes(runtimeFile(QStringLiteral("geoip.dat")), {});
    writeFileBytes(runtimeFile(QStringLiteral("geosite.dat")), "the data of an older package");
    writeFileBytes(coreFile(), readFileBytes(assetFile(Platform::coreFileName())) + "older");
    const QByteArray sameAsThePackage = readFileBytes(assetFile(QStringLiteral("geoip.dat")));
    writeFileBytes(runtimeFile(QStringLiteral("geoip.dat")), sameAsThePackage);
    // Moving the file's time back 48 hours makes any rewrite show in its modification time.
    ASSERT_TRUE(dateBack(runtimeFile(QStringLiteral("geoip.dat")), 48 * 3600));
    const QDateTime untouched = QFileInfo(runtimeFile(QStringLiteral("geoip.dat"))).lastModified();

    // Here the copies are compared with the package: the two that differ are replaced and
    // geoip.dat is left alone.
    const QString resolved = runTask(XrayRuntime::resolveExecutable(settings));
    EXPECT_EQ(resolved, coreFile());
    for (const QString& name :
         {Platform::coreFileName(), QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat")})
        EXPECT_EQ(readFileBytes(runtimeFile(name)), readFileBytes(assetFile(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(coreFile()).isExecutable());
    EXPECT_EQ(QFileInfo(runtimeFile(QStringLiteral("geoip.dat"))).lastModified(), untouched)
        << "the package's own copy is not written again";
    EXPECT_EQ(QDir(XrayRuntime::runtimeDir()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(XrayRuntimeTest, CustomCorePathIsTrimmedAndWinsWhenTheFileExists)
{
    const QString custom = data.path(QStringLiteral("my xray"));
    writeFileBytes(custom, "custom core");
    // Spaces and a tab around the path are trimmed before the file is looked up.
    settings.xrayPath = QStringLiteral("  ") + custom + QStringLiteral("\t ");
    EXPECT_EQ(runTask(XrayRuntime::resolveExecutable(settings)), custom);
    EXPECT_FALSE(QFileInfo::exists(coreFile())) << "the built-in core is not needed and not copied";
    EXPECT_TRUE(QFileInfo::exists(runtimeFile(QStringLiteral("geoip.dat")))) << "its data files are";
    EXPECT_TRUE(QFileInfo::exists(runtimeFile(QStringLiteral("geosite.dat"))));
}

TEST_F(XrayRuntimeTest, CustomCorePathThatNamesNoFileFallsBackToTheBuiltInCore)
{
    // A path naming no file, one naming a folder, and one of spaces only all fall back to the
    // built-in core.
    for (const QString& path :
         {data.path(QStringLiteral("missing-xray")), data.root(), QStringLiteral("   ")}) {
        settings.xrayPath = path;
        EXPECT_EQ(runTask(XrayRuntime::resolveExecutable(settings)), coreFile()) << path.toStdString();
    }
}

TEST_F(XrayRuntimeTest, MissingAssetIsAPlatformError)
{
    // With a packaged data file gone, resolving cannot complete its copies and raises
    // PlatformError.
    QFile::remove(assetFile(QStringLiteral("geosite.dat")));
    EXPECT_THROW(runTask(XrayRuntime::resolveExecutable(settings)), PlatformError);
}

// A folder holding a core and, unless told otherwise, its two data files.
QString coreFolder(const TempDataDir& data, const QString& name, bool withData = true)
{
    // Made absolute so it compares equal to the paths locateCore reports.
    const QString folder = QFileInfo(data.path(name)).absoluteFilePath();
    XrayTestStand::installCore(folder, withData);
    return folder;
}

// The search path of programs, changed for one test.
class SearchPath {
public:
    explicit SearchPath(const QString& first)
        : m_previous(qgetenv("PATH"))
    {
        // The test folder goes first, so its core is found before any other on the search path.
        // The destructor puts the old value back.
        qputenv("PATH", first.toUtf8() + ':' + m_previous);
    }
    ~SearchPath() { qputenv("PATH", m_previous); }

private:
    QByteArray m_previous;
};

TEST_F(XrayRuntimeTest, TheCoreIsLookedForInTheUsersPathTheBuiltInCoreAndTheSearchPathInThatOrder)
{
    // Three cores are available: one on the search path, one the user names, and the built-in one.
    const QString onPath = coreFolder(data, QStringLiteral("on path"));
    const SearchPath path(onPath);
    const QString custom = coreFolder(data, QStringLiteral("custom"));

    // A user path naming an existing core wins, and the data files beside that core are used.
    settings.xrayPath = QDir(custom).filePath(Platform::coreFileName());
    CoreLocation core = XrayRuntime::locateCore(settings);
    EXPECT_EQ(core.program, settings.xrayPath);
    EXPECT_EQ(core.dataFolder, custom) << "the data files beside the chosen core";

    settings.xrayPath.clear();
    // With no user path, the built-in core comes next.
    core = XrayRuntime::locateCore(settings);
    EXPECT_EQ(core.program, coreFile()) << "the built-in core before the one on the search path";
    EXPECT_EQ(core.dataFolder, XrayRuntime::runtimeDir());

    // With the packaged core gone, the core on the search path is chosen, with its own folder for
    // data.
    QFile::remove(assetFile(Platform::coreFileName()));
    core = XrayRuntime::locateCore(settings);
    EXPECT_EQ(core.program, QDir(onPath).filePath(Platform::coreFileName()));
    EXPECT_EQ(core.dataFolder, onPath);
}

TEST_F(XrayRuntimeTest, ACoreWithoutDataBesideItUsesTheBuiltInDataFiles)
{
    // The core has no data files beside it, so locateCore copies the package's files into the
    // runtime folder and points the core there.
    const QString custom = coreFolder(data, QStringLiteral("bare"), false);
    settings.xrayPath = QDir(custom).filePath(Platform::coreFileName());
    const CoreLocation core = XrayRuntime::locateCore(settings);
    EXPECT_EQ(core.program, settings.xrayPath);
    EXPECT_EQ(core.dataFolder, XrayRuntime::runtimeDir());
    EXPECT_EQ(readFileBytes(runtimeFile(QStringLiteral("geoip.dat"))), readFileBytes(assetFile("geoip.dat")));
    // coreEnvironment passes the data folder to the core through XRAY_LOCATION_ASSET.
    EXPECT_EQ(XrayRuntime::coreEnvironment(core).value(QStringLiteral("XRAY_LOCATION_ASSET")),
              XrayRuntime::runtimeDir());
}

TEST_F(XrayRuntimeTest, WithoutAnyCoreOrDataFilesTheUserIsToldWhatIsMissing)
{
    // A core installed on the machine would be found on the search path and spoil the test.
    if (!Platform::systemCoreProgram().isEmpty())
        GTEST_SKIP() << "this machine has an Xray core of its own";
    // Removing the packaged core and both data files leaves no core to find.
    for (const QString& name :
         {Platform::coreFileName(), QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat")})
        QFile::remove(assetFile(name));
    // coreProblem returns the same message that locateCore throws, and checkDesktop fails with a
    // StateError too.
    EXPECT_EQ(XrayRuntime::coreProblem(settings), std::optional(XrayRuntime::missingCoreMessage()));
    try {
        XrayRuntime::locateCore(settings);
        ADD_FAILURE() << "a core was found";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), XrayRuntime::missingCoreMessage());
    }
    EXPECT_THROW(runTask(XrayRuntime::checkDesktop(settings, writeConfig(freePortPair()))), StateError);

    // A core of the user's own without data files anywhere says so.
    for (const QString& folder : Platform::systemCoreDataFolders()) {
        // Data files in one of the system's folders would be found for the bare core.
        if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("geoip.dat"))))
            GTEST_SKIP() << "this machine has Xray's data files in " << folder.toStdString();
    }
    // A user core without data files, while the package's data files are also gone.
    settings.xrayPath =
        QDir(coreFolder(data, QStringLiteral("bare"), false)).filePath(Platform::coreFileName());
    const std::optional<QString> problem = XrayRuntime::coreProblem(settings);
    ASSERT_TRUE(problem.has_value());
    // The message opens by naming both missing data files.
    EXPECT_TRUE(problem->startsWith(QStringLiteral("Для Xray не найдены geoip.dat и geosite.dat.")))
        << problem->toStdString();
    EXPECT_FALSE(QFileInfo::exists(XrayRuntime::runtimeDir())) << "looking copies nothing";
}

TEST_F(XrayRuntimeTest, TheCoreSaysItsVersion)
{
    // The stand's core prints its version string. /bin/true prints nothing, which gives an empty
    // version rather than an error.
    EXPECT_EQ(runTask(XrayRuntime::reportedVersion(XrayRuntime::locateCore(settings))),
              QStringLiteral("0.0.0-standin"));
    settings.xrayPath = QStringLiteral("/bin/true");
    EXPECT_EQ(runTask(XrayRuntime::reportedVersion(XrayRuntime::locateCore(settings))), QString())
        << "a program that says nothing has no version";
}

TEST_F(XrayRuntimeTest, APortSomethingListensOnIsTaken)
{
    QTcpServer holder;
    // Port 0 lets the system choose a free port, which holder then keeps.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 held = holder.serverPort();
    const quint16 free = freePortPair();
    // Of the two ports, only the held one is reported, and it is marked as held by a program
    // rather than reserved by the system.
    const auto unavailable = XrayRuntime::unavailablePort({free, held});
    ASSERT_TRUE(unavailable.has_value());
    EXPECT_EQ(unavailable->port, held);
    EXPECT_FALSE(unavailable->reserved) << "a program holds it; the system keeps nothing";
    // A list of free ports gives nullopt.
    EXPECT_FALSE(XrayRuntime::unavailablePort({free}).has_value());
}

TEST_F(XrayRuntimeTest, ASessionCoreLeftByACrashIsEndedOnlyWhenItIsStillThatCore)
{
    // A core that is not the client's child, as one left running by a client that died.
    const QString core =
        QDir(coreFolder(data, QStringLiteral("leftover"))).filePath(Platform::coreFileName());
    // The leftover core gets a fresh port pair, so it can run beside other cores.
    const QString config = writeConfig(freePortPair());
    qint64 processId = 0;
    // Started detached, so it is not this process's child and is not tied to any QProcess here.
    ASSERT_TRUE(QProcess::startDetached(core, {QStringLiteral("run"), QStringLiteral("-config"), config},
                                        data.root(), &processId));
    // Waits until the process is seen running the core's program.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Platform::processRunsProgram(processId, core); }, 5000));

    // Noted with another program, it is some other process by now: it stays.
    XrayRuntime::noteSessionCore(processId, QStringLiteral("/bin/sh"));
    // The noted program does not match, so the process is treated as another one and left running.
    EXPECT_FALSE(XrayRuntime::endLeftoverSessionCore());
    EXPECT_TRUE(Platform::processRunsProgram(processId, core));

    XrayRuntime::noteSessionCore(processId, core);
    // A matching note ends the process and returns true.
    EXPECT_TRUE(XrayRuntime::endLeftoverSessionCore());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Platform::processRunsProgram(processId, core); }, 5000));
    EXPECT_FALSE(XrayRuntime::endLeftoverSessionCore()) << "the note is gone with it";
}

TEST_F(XrayRuntimeTest, CheckReturnsExitCodeAndBothOutputsUninterpreted)
{
    const QString config = writeConfig(freePortPair());
    // A configuration the stand's core accepts gives exit code 0 and no output.
    const XrayCheckResult accepted = runTask(XrayRuntime::checkDesktop(settings, config));
    EXPECT_EQ(accepted.exitCode, 0);
    EXPECT_EQ(accepted.standardOutput, QString());

    // These variables make the core's check exit with 1 and print the given text. The result keeps
    // that text as printed, newline and surrounding spaces included.
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_EXIT", "1");
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_STDOUT", QStringLiteral("Ошибка конфигурации\n").toUtf8());
    stand.setEnvironment("ZYKVORN_STANDIN_TEST_STDERR", "  detail on stderr  ");
    const XrayCheckResult rejected = runTask(XrayRuntime::checkDesktop(settings, config));
    EXPECT_EQ(rejected.exitCode, 1);
    EXPECT_EQ(rejected.standardOutput, QStringLiteral("Ошибка конфигурации\n"));
    EXPECT_EQ(rejected.standardError, QStringLiteral("  detail on stderr  "));
}

TEST_F(XrayRuntimeTest, CheckRunsInTheRuntimeFolderWithTheTestArguments)
{
    const QString log = data.path(QStringLiteral("core.log"));
    // The core writes its arguments to this log as five space-separated fields: the mode, a second
    // field not checked here, the port, the working folder and the data folder.
    stand.setEnvironment("ZYKVORN_STANDIN_LOG", log.toUtf8());
    const quint16 port = freePortPair();
    const QString config = writeConfig(port, QStringLiteral("reject.example.com"));
    const XrayCheckResult result = runTask(XrayRuntime::checkDesktop(settings, config));
    // For a rejected node, the exit code and first line of output come back as the core gave them.
    EXPECT_EQ(result.exitCode, 23);
    EXPECT_EQ(result.standardOutput.trimmed(),
              QStringLiteral("Failed to start: rejected node reject.example.com"));
    const QList<QByteArray> fields = readFileBytes(log).trimmed().split(' ');
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0], QByteArray("test"));
    // The core saw the configuration's port, ran in the runtime folder, and was pointed at the
    // data files there.
    EXPECT_EQ(fields[2].toUInt(), port);
    EXPECT_EQ(QString::fromUtf8(fields[3]), QDir(XrayRuntime::runtimeDir()).absolutePath());
    EXPECT_EQ(QString::fromUtf8(fields[4]), XrayRuntime::runtimeDir()) << "the data files' folder";
}

TEST_F(XrayRuntimeTest, CustomCoreFindsTheDataFilesOfTheRuntimeFolder)
{
    const QString log = data.path(QStringLiteral("core.log"));
    stand.setEnvironment("ZYKVORN_STANDIN_LOG", log.toUtf8());
    // A core of the user's own, in a folder of its own without the data files beside it.
    settings.xrayPath = XrayTestStand::installCore(data.path(QStringLiteral("own core")), false);
    // Check and start below both run this core.
    const quint16 port = freePortPair();
    const QString config = writeConfig(port);

    const XrayCheckResult check = runTask(XrayRuntime::checkDesktop(settings, config));
    EXPECT_EQ(check.exitCode, 0) << check.standardOutput.toStdString();

    std::unique_ptr<QProcess> core = runTask(XrayRuntime::startDesktop(settings, config));
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // Reads output until a full line arrives, the core stops, or ten seconds pass. Each wait ends
    // after at most 200 ms, so the loop rechecks these conditions.
    while (core->state() == QProcess::Running && !output.contains('\n') && timer.elapsed() < 10000) {
        runTask([&]() -> QCoro::Task<> {
            co_await qCoro(core.get(), &QProcess::readyReadStandardOutput, 200ms);
        }());
        output += core->readAllStandardOutput();
    }
    EXPECT_EQ(output, QByteArray("Xray stand-in started\n")) << core->readAllStandardError().toStdString();
    // Kills the core and waits up to two seconds for it to end.
    runTask(ProcessRunner::killAndWait(*core, 2000ms));

    const QList<QByteArray> runs = readFileBytes(log).trimmed().split('\n');
    // Two log lines, one from the check and one from the start, each naming the runtime folder as
    // the data folder.
    ASSERT_EQ(runs.size(), 2);
    for (const QByteArray& run : runs)
        EXPECT_EQ(QString::fromUtf8(run.split(' ').value(4)), XrayRuntime::runtimeDir()) << run.toStdString();
}

TEST_F(XrayRuntimeTest, TalkativeCoreIsReadToTheEnd)
{
    // Four million bytes on each of standard output and standard error, all of them read before
    // the result returns.
    stand.setEnvironment("ZYKVORN_STANDIN_OUTPUT_BYTES", "4000000");
    const XrayCheckResult result = runTask(XrayRuntime::checkDesktop(settings, writeConfig(freePortPair())));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput.size(), 4000000);
    EXPECT_EQ(result.standardError.size(), 4000000);
}

TEST_F(XrayRuntimeTest, CheckOfACoreThatNeverEndsEndsWithAPlatformError)
{
    // The core never ends, and the 500 ms limit makes the check raise PlatformError well within
    // five seconds.
    stand.setEnvironment("ZYKVORN_STANDIN_HANG", "1");
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(runTask(XrayRuntime::checkDesktop(settings, writeConfig(freePortPair()), 500ms)),
                 PlatformError);
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(XrayRuntimeTest, CustomCoreThatIsNoProgramIsAPlatformError)
{
    settings.xrayPath = data.path(QStringLiteral("not-a-program"));
    // A file exists at the path, so it is taken as the core, and running it fails in both check
    // and start.
    writeFileBytes(settings.xrayPath, "just text");
    EXPECT_THROW(runTask(XrayRuntime::checkDesktop(settings, writeConfig(freePortPair()))), PlatformError);
    EXPECT_THROW(runTask(XrayRuntime::startDesktop(settings, writeConfig(freePortPair()))), PlatformError);
}

TEST_F(XrayRuntimeTest, StartReturnsTheRunningCoreWithPipedOutput)
{
    const quint16 port = freePortPair();
    std::unique_ptr<QProcess> core = runTask(XrayRuntime::startDesktop(settings, writeConfig(port)));
    ASSERT_TRUE(core);
    EXPECT_EQ(core->state(), QProcess::Running);
    // The core is started as "run -config" with the file, in the runtime folder.
    EXPECT_EQ(core->arguments(),
              (QStringList{"run", "-config", data.path(QStringLiteral("config-%1.json").arg(port))}));
    EXPECT_EQ(core->workingDirectory(), XrayRuntime::runtimeDir());
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // The same read loop as above, waiting for the core's start line.
    while (!output.contains('\n') && timer.elapsed() < 10000) {
        runTask([&]() -> QCoro::Task<> {
            co_await qCoro(core.get(), &QProcess::readyReadStandardOutput, 200ms);
        }());
        output += core->readAllStandardOutput();
    }
    EXPECT_EQ(output, QByteArray("Xray stand-in started\n"));
    runTask(ProcessRunner::killAndWait(*core, 2000ms));
}

TEST_F(XrayRuntimeTest, StandInCoreExitsWhenToldWithTheGivenCode)
{
    // Tells the core to exit by itself after 300 ms with code 3.
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_AFTER_MS", "300");
    stand.setEnvironment("ZYKVORN_STANDIN_EXIT_CODE", "3");
    std::unique_ptr<QProcess> core =
        runTask(XrayRuntime::startDesktop(settings, writeConfig(freePortPair())));
    // waitForExit returns true once the core ends within five seconds; the exit is a normal one
    // with code 3.
    EXPECT_TRUE(runTask(ProcessRunner::waitForExit(*core, 5000ms)));
    EXPECT_EQ(core->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(core->exitCode(), 3);
}

// A settings file of an older version, whose group holds servers the core refuses among
// good ones. Each refused server is named "reject.…", which makes the stand-in core refuse
// any configuration that carries it, as the real core refuses the values it holds.
const char* const olderSettingsFile = R"({
  "profiles": [
    {"name": "Рабочий", "server": "good.example.com", "port": 443,
     "uuid": "0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b", "network": "tcp", "security": "reality",
     "public_key": "Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ", "short_id": "ab"},
    {"name": "id из 31 байта", "server": "reject.id31.example.com", "port": 443,
     "uuid": "0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3", "network": "tcp", "security": "none"},
    {"name": "id из 37 байт", "server": "reject.id37.example.com", "port": 443,
     "uuid": "0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b0", "network": "tcp", "security": "none"},
    {"name": "Порт 70000", "server": "reject.port.example.com", "port": 70000, "uuid": "user",
     "network": "tcp", "security": "none"},
    {"name": "Reality без ключа", "server": "reject.pbk.example.com", "port": 443, "uuid": "user",
     "network": "xhttp", "security": "reality", "public_key": ""},
    {"name": "Сеть ws", "server": "reject.ws.example.com", "port": 443, "uuid": "user",
     "network": "ws", "security": "tls"},
    {"name": "Reality через grpc", "server": "reject.grpc.example.com", "port": 443, "uuid": "user",
     "network": "grpc", "security": "reality", "public_key": "Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ"},
    {"name": "SpiderX", "server": "spider.example.com", "port": 8443, "uuid": "user",
     "network": "xhttp", "security": "reality", "public_key": "Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ",
     "spider_x": "/q?%zz"}
  ]
})";

// Such servers load and stay in the list; the configuration leaves them out, the core's
// check of it passes, and the rest of the group connects.
TEST_F(XrayRuntimeTest, GroupWithServersTheCoreRefusesChecksAndConnects)
{
    // The older file is written where Store reads its settings.
    writeFileBytes(Store::settingsFile(), olderSettingsFile);
    AppSettings loaded = Store::loadNow();
    // All eight servers load and all are selected, the refused ones included.
    ASSERT_EQ(loaded.profiles.size(), 8);
    EXPECT_EQ(loaded.selectedProfiles().size(), 8);

    QStringList leftOut;
    // leftOutNodes names, in file order, the six servers the configuration omits; the good node
    // and SpiderX stay.
    for (const LeftOutNode& node : ConfigBuilder::leftOutNodes(loaded))
        leftOut.append(node.name);
    EXPECT_EQ(leftOut, (QStringList{"id из 31 байта", "id из 37 байт", "Порт 70000", "Reality без ключа",
                                    "Сеть ws", "Reality через grpc"}));

    const quint16 basePort = freePortPair();
    // A port pair is needed before building, since the core will listen on it.
    ASSERT_NE(basePort, 0);
    const Json document = ConfigBuilder::build(loaded, basePort);
    // Four outbounds: the two kept nodes plus direct and block.
    EXPECT_EQ(document["outbounds"].size(), 4u) << "two nodes, direct and block";
    const QString file = data.path(QStringLiteral("group.json"));
    writeFileBytes(file, JsonText::indented(document));

    const XrayCheckResult check = runTask(XrayRuntime::checkDesktop(loaded, file));
    EXPECT_EQ(check.exitCode, 0) << check.standardOutput.toStdString();

    std::unique_ptr<QProcess> core = runTask(XrayRuntime::startDesktop(loaded, file));
    ASSERT_TRUE(core);
    QElapsedTimer timer;
    timer.start();
    bool listening = false;
    // Polls the HTTP inbound on basePort + 1 until it accepts, the core stops, or ten seconds
    // pass.
    while (!listening && core->state() == QProcess::Running && timer.elapsed() < 10000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, basePort + 1);
        listening = socket.waitForConnected(200);
    }
    ASSERT_TRUE(listening) << core->readAllStandardError().toStdString();
    // verifyTunnel returns the elapsed time, and the stand saw exactly one check request.
    EXPECT_GE(runTask(XrayRuntime::verifyTunnel(basePort + 1)), 0);
    EXPECT_EQ(stand.checkRequests(), 1);
    runTask(ProcessRunner::killAndWait(*core, 2000ms));

    // Loading changed nothing: saved again, every server is still there.
    Store::saveNow(loaded);
    // Reloaded after saving, the list still holds all eight servers.
    EXPECT_EQ(Store::loadNow().profiles.size(), 8);
}

class TunnelTest : public XrayRuntimeTest {
protected:
    void SetUp() override
    {
        basePort = freePortPair();
        // A fatal assertion here ends SetUp before a core starts, and gtest then skips the test
        // body.
        ASSERT_NE(basePort, 0);
        core = runTask(XrayRuntime::startDesktop(settings, writeConfig(basePort)));
        waitUntilListening();
    }
    void TearDown() override
    {
        // core stays null if SetUp stopped before starting it.
        if (core)
            runTask(ProcessRunner::killAndWait(*core, 2000ms));
    }
    void waitUntilListening()
    {
        QElapsedTimer timer;
        timer.start();
        // Tries for up to ten seconds. Each attempt waits up to 200 ms and is followed by a 20 ms
        // pause.
        while (timer.elapsed() < 10000) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, basePort + 1);
            if (socket.waitForConnected(200))
                return;
            QThread::msleep(20);
        }
        FAIL() << "the stand-in core did not listen";
    }

    // basePort is the SOCKS inbound and basePort + 1 the HTTP one, as the tests below use them.
    quint16 basePort = 0;
    std::unique_ptr<QProcess> core;
};

TEST_F(TunnelTest, NoContentGivesTheTime)
{
    // An environment that would send the check host past the proxy changes nothing.
    stand.setEnvironment("NO_PROXY", "*");
    // Both spellings are set, since curl honours either.
    stand.setEnvironment("no_proxy", "*");
    QElapsedTimer timer;
    timer.start();
    const qint64 elapsed = runTask(XrayRuntime::verifyTunnel(basePort + 1));
    EXPECT_GE(elapsed, 0);
    // The returned time fits inside the wall time measured around the call.
    EXPECT_LE(elapsed, timer.elapsed());
    EXPECT_EQ(stand.checkRequests(), 1);
}

// The stand-in core's two inbounds, driven by the real curl the way other programs of
// the user's session would use them.
ProcessResult curlThrough(const QStringList& arguments)
{
    // --silent and a ten-second limit go before each test's own arguments.
    return runTask(
        ProcessRunner::run(Platform::curlProgram(), QStringList{"--silent", "--max-time", "10"} + arguments));
}

TEST_F(TunnelTest, SocksInboundReachesTheCheckEndpoint)
{
    const ProcessResult run = curlThrough(
        {"--noproxy", "", "--socks5-hostname", QStringLiteral("127.0.0.1:%1").arg(basePort), "--output",
         Platform::nullDevice(), "--write-out", "%{http_code}", ConfigBuilder::connectivityCheckUrl});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput, QByteArray("204"));
    EXPECT_EQ(stand.checkRequests(), 1);
}

TEST_F(TunnelTest, HttpInboundForwardsPlainRequests)
{
    // The origin echoes back the method and target it receives.
    LocalHttpServer origin([](const LocalHttpServer::Request& request, QTcpSocket* socket) {
        LocalHttpServer::reply(socket, 200, request.method + " " + request.target);
    });
    const ProcessResult run =
        curlThrough({"--noproxy", "", "--proxy", QStringLiteral("http://127.0.0.1:%1").arg(basePort + 1),
                     origin.url("/a/b?c=1")});
    EXPECT_EQ(run.exitCode, 0);
    // The request arrives with its method, path and query unchanged.
    EXPECT_EQ(run.standardOutput, QByteArray("GET /a/b?c=1"));
}

TEST_F(TunnelTest, AnyOtherStatusIsTheTunnelFailure)
{
    // Each status other than the expected 204 gives the same StateError message.
    for (int status : {200, 301, 500}) {
        stand.setCheckStatus(status);
        try {
            runTask(XrayRuntime::verifyTunnel(basePort + 1));
            ADD_FAILURE() << "status " << status << " was accepted";
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(), kTunnelFailure);
        }
    }
    // All three requests reached the endpoint, so each failure came from the status and not from a
    // broken tunnel.
    EXPECT_EQ(stand.checkRequests(), 3);
}

TEST_F(TunnelTest, CurlFailureIsTheTunnelFailure)
{
    // With the core killed, nothing listens on the port and curl fails.
    runTask(ProcessRunner::killAndWait(*core, 2000ms));
    try {
        runTask(XrayRuntime::verifyTunnel(basePort + 1));
        ADD_FAILURE() << "a refused proxy was accepted";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), kTunnelFailure);
    }
}

TEST_F(TunnelTest, MissingCurlIsAPlatformError)
{
    // Named by the full path the client runs it by, which here names nothing.
    const QTemporaryDir emptyFolder;
    // curl is pointed at a missing file, and the guard restores the default when the test ends.
    Platform::overrideCurlProgram(emptyFolder.filePath(Platform::onWindows() ? "curl.exe" : "curl"));
    const auto putBack = qScopeGuard([] { Platform::overrideCurlProgram({}); });
    // A missing curl is a PlatformError, not the StateError of a failed tunnel.
    EXPECT_THROW(runTask(XrayRuntime::verifyTunnel(basePort + 1)), PlatformError);
}

} // namespace
