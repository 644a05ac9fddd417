/*
 * Checks XrayRuntime::probeNode, which starts a core for one node and times a check request
 * through it with curl, returning the time in milliseconds or nullopt. XrayTestStand provides the
 * packaged core and the check endpoint, and counts requests to that endpoint. The server name
 * chosen in each test (fast, delay-N, reject, silent, stall, refuse) selects how the stand's core
 * and node behave. The tests bound the time each outcome takes, check that no probe folder is left
 * in the per-test temporary folder, and run real probes through NodePingScanner, including a
 * cancelled one.
 */
#include "platform/cancellation.h"
#include "platform/platform.h"
#include "run_task.h"
#include "temp_data_dir.h"
#include "xray/config_builder.h"
#include "xray/node_ping_scanner.h"
#include "xray/xray_runtime.h"
#include "xray_test_stand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using TestSupport::runTask;

// Probes put their folders into the system's temporary folder; each test gets its own,
// so what is left behind can be counted.
class NodeProbeTest : public ::testing::Test {
protected:
    // TMPDIR is pointed at this test's own folder through the stand, so probe folders made by the
    // runtime land where probeFolders looks.
    NodeProbeTest() { stand.setEnvironment("TMPDIR", temporary.path().toUtf8()); }

    QStringList probeFolders() const
    {
        // Lists only folders whose names start with the probe prefix.
        return QDir(temporary.path()).entryList({XrayRuntime::probeFolderPrefix + u'*'}, QDir::Dirs);
    }

    // Drives one probe to its end with the fixture's settings and the given or default timings.
    std::optional<qint64> probe(const QString& server, ProbeTimings timings = {})
    {
        return runTask(XrayRuntime::probeNode(settings, node(server), timings));
    }

    // A server the core takes: without a REALITY key it would refuse it, unprobed.
    static VlessProfile node(const QString& server)
    {
        return VlessProfile{.server = server,
                            .uuid = QStringLiteral("id"),
                            .publicKey = QStringLiteral("Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ")};
    }

    // Members are built in declaration order and destroyed in reverse, so the data folder is set
    // up before the stand and torn down after it.
    TempDataDir data;
    // Serves ConfigBuilder::connectivityCheckUrl and counts the requests made to it.
    XrayTestStand stand{ConfigBuilder::connectivityCheckUrl};
    QTemporaryDir temporary;
    AppSettings settings;
};

TEST_F(NodeProbeTest, AnsweringNodeGivesItsTimeAndLeavesNothingBehind)
{
    const std::optional<qint64> latency = probe(QStringLiteral("fast.example.com"));
    ASSERT_TRUE(latency.has_value());
    EXPECT_GE(*latency, 0);
    EXPECT_LT(*latency, 10000);
    // Exactly one request reached the check endpoint.
    EXPECT_EQ(stand.checkRequests(), 1);
    EXPECT_TRUE(probeFolders().isEmpty());
}

// A server the core would refuse is not measured at all: the configuration builder
// would leave it out and probe another node in its place.
TEST_F(NodeProbeTest, ServerTheCoreWouldRefuseIsNotProbed)
{
    settings.profiles = {node(QStringLiteral("active.example.com"))};
    VlessProfile refused = node(QStringLiteral("fast.example.com"));
    refused.fingerprint = QStringLiteral("chrome120");
    EXPECT_FALSE(runTask(XrayRuntime::probeNode(settings, refused)).has_value());
    // No request reached the endpoint, so nothing was measured for the refused node.
    EXPECT_EQ(stand.checkRequests(), 0);
    EXPECT_TRUE(probeFolders().isEmpty());
}

TEST_F(NodeProbeTest, CustomCoreFindsTheDataFilesOfTheRuntimeFolder)
{
    // The user's own core sits in a folder without geoip.dat and geosite.dat.
    settings.xrayPath = XrayTestStand::installCore(data.path(QStringLiteral("own core")), false);
    // The core was installed without data files, so the probe must take them from the runtime
    // folder.
    EXPECT_TRUE(probe(QStringLiteral("fast.example.com")).has_value());
    EXPECT_EQ(stand.checkRequests(), 1);
}

TEST_F(NodeProbeTest, TimeIncludesTheNodesDelay)
{
    const std::optional<qint64> latency = probe(QStringLiteral("delay-300.example.com"));
    ASSERT_TRUE(latency.has_value());
    // A delay-300 node adds at least 300 ms.
    EXPECT_GE(*latency, 300);
}

TEST_F(NodeProbeTest, CoreThatExitsAtOnceEndsWellBeforeTheDeadline)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(probe(QStringLiteral("reject.example.com")).has_value());
    // A core that exits at once ends the probe in under 2.5 s, well short of the wait for a core
    // that never listens.
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_TRUE(probeFolders().isEmpty());
}

TEST_F(NodeProbeTest, CoreThatNeverListensEndsAfterTheDeadline)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(probe(QStringLiteral("silent.example.com")).has_value());
    // The bounds of 3.9 s to 8 s show that the probe waits about four seconds for the core to
    // listen before giving up.
    EXPECT_GE(timer.elapsed(), 3900);
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_EQ(stand.checkRequests(), 0);
    EXPECT_TRUE(probeFolders().isEmpty());
}

TEST_F(NodeProbeTest, CurlTimeLimitEndsWithNone)
{
    ProbeTimings timings;
    // With curl limited to one second, the probe ends after about that second and in under six.
    timings.curlConnectTimeoutSeconds = 1;
    timings.curlMaxTimeSeconds = 1;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(probe(QStringLiteral("stall.example.com"), timings).has_value());
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_TRUE(probeFolders().isEmpty());
}

TEST_F(NodeProbeTest, KillTimerStopsACurlThatOutlivesItsLimit)
{
    ProbeTimings timings;
    timings.curlMaxTimeSeconds = 30;
    timings.curlConnectTimeoutSeconds = 30;
    // curl's own limits are 30 s, so only the 700 ms kill timer can end the probe within six
    // seconds.
    timings.curlKillAfter = 700ms;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(probe(QStringLiteral("stall.example.com"), timings).has_value());
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_TRUE(probeFolders().isEmpty());
}

TEST_F(NodeProbeTest, WrongStatusOrRefusedNodeEndsWithNone)
{
    // A 200 answer from the endpoint is not accepted. With 204 set back, a node that refuses fails
    // as well.
    stand.setCheckStatus(200);
    EXPECT_FALSE(probe(QStringLiteral("fast.example.com")).has_value());
    stand.setCheckStatus(204);
    EXPECT_FALSE(probe(QStringLiteral("refuse.example.com")).has_value());
    EXPECT_TRUE(probeFolders().isEmpty());
}

TEST_F(NodeProbeTest, MissingCurlEndsWithNone)
{
    // Named by the full path the client runs it by, which here names nothing.
    const QTemporaryDir emptyFolder;
    // curl is pointed at a missing file in an empty folder. The scope guard restores the default
    // when the test ends, even on an early return.
    Platform::overrideCurlProgram(emptyFolder.filePath(Platform::onWindows() ? "curl.exe" : "curl"));
    const auto putBack = qScopeGuard([] { Platform::overrideCurlProgram({}); });
    EXPECT_FALSE(probe(QStringLiteral("fast.example.com")).has_value());
    EXPECT_EQ(stand.checkRequests(), 0);
    EXPECT_TRUE(probeFolders().isEmpty());
}

TEST_F(NodeProbeTest, MissingCoreEndsWithNone)
{
    // Deleting the packaged core leaves the runtime nothing to copy and run.
    ASSERT_TRUE(QFile::remove(
        QDir(stand.assetRoot()).filePath(Platform::coreAssetFolder() + u'/' + Platform::coreFileName())));
    EXPECT_FALSE(probe(QStringLiteral("fast.example.com")).has_value());
    EXPECT_EQ(stand.checkRequests(), 0);
    EXPECT_TRUE(probeFolders().isEmpty());
}

TEST_F(NodeProbeTest, TalkativeCoreDoesNotStallTheProbe)
{
    // Eight million bytes of core output; the probe still succeeds, so that output does not hold
    // it up.
    stand.setEnvironment("ZYKVORN_STANDIN_OUTPUT_BYTES", "8000000");
    EXPECT_TRUE(probe(QStringLiteral("fast.example.com")).has_value());
}

TEST_F(NodeProbeTest, ThreeProbesOnAFreshRuntimeFolderAllSucceed)
{
    // Three probes start together against a runtime folder that does not exist yet, so each needs
    // the core and data files at the same time.
    QList<VlessProfile> nodes;
    for (int i = 0; i < 3; ++i)
        nodes.append(node(QStringLiteral("n%1.example.com").arg(i)));
    // The lambda holds its own copy of the settings and passes it to every probe it starts.
    const AppSettings copy = settings;
    const QList<NodePingResult> results = runTask(NodePingScanner::scan(
        nodes,
        [copy](const VlessProfile& profile, qsizetype) { return XrayRuntime::probeNode(copy, profile); },
        [](QList<NodePingResult>) {}));
    ASSERT_EQ(results.size(), 3);
    for (const NodePingResult& result : results)
        EXPECT_EQ(result.status, NodePingStatus::reachable) << result.index;
    EXPECT_TRUE(probeFolders().isEmpty());
}

TEST_F(NodeProbeTest, ScanRanksRealProbes)
{
    // reject fails, and delay-400 answers more slowly than fast, so the ranking is fast,
    // delay-400, reject.
    const QList<VlessProfile> nodes{node(QStringLiteral("reject.example.com")),
                                    node(QStringLiteral("delay-400.example.com")),
                                    node(QStringLiteral("fast.example.com"))};
    const AppSettings copy = settings;
    QList<QList<NodePingResult>> updates;
    const QList<NodePingResult> results = runTask(NodePingScanner::scan(
        nodes,
        [copy](const VlessProfile& profile, qsizetype) { return XrayRuntime::probeNode(copy, profile); },
        [&](QList<NodePingResult> list) { updates.append(list); }));
    // Three probes give four updates: the opening one plus one per probe.
    EXPECT_EQ(updates.size(), 4);
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].index, 2);
    EXPECT_EQ(results[1].index, 1);
    EXPECT_EQ(results[2].index, 0);
    EXPECT_EQ(results[2].status, NodePingStatus::failed);
}

TEST_F(NodeProbeTest, ACancelledProbeEndsAtOnceAndLeavesNothingBehind)
{
    const QString runs = data.path(QStringLiteral("core-runs.log"));
    // The stand's core appends one line per run to this file. Its second field is the core's
    // process ID, which is read below.
    stand.setEnvironment("ZYKVORN_STANDIN_LOG", runs.toUtf8());
    auto cancellation = std::make_shared<Cancellation>();
    // The core listens and then never answers: curl waits on it.
    auto probing =
        XrayRuntime::probeNode(settings, node(QStringLiteral("stall.example.com")), {}, cancellation);
    // Waits up to ten seconds for the core's first line, then 300 ms more so the probe is well
    // into its wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readFileBytes(runs).isEmpty(); }, 10000));
    QTest::qWait(300);
    QElapsedTimer stopping;
    stopping.start();
    cancellation->request();
    EXPECT_EQ(runTask(std::move(probing)), std::nullopt);
    EXPECT_LT(stopping.elapsed(), 3000) << "not the ten seconds of curl's limit";
    const qint64 core = readFileBytes(runs).split(' ').value(1).toLongLong();
    // The core must be gone: either /proc has no entry for its ID, or its stat shows state Z, a
    // process that has exited but has not yet been reaped.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(core)) &&
                 !readFileBytes(QStringLiteral("/proc/%1/stat").arg(core)).contains(") Z "));
    EXPECT_TRUE(probeFolders().isEmpty());

    // Asked after the stop, a probe starts nothing at all.
    EXPECT_EQ(
        runTask(XrayRuntime::probeNode(settings, node(QStringLiteral("fast.example.com")), {}, cancellation)),
        std::nullopt);
    // The log still has one line, so the second probe started no core.
    EXPECT_EQ(readFileBytes(runs).count('\n'), 1);
}

} // namespace
