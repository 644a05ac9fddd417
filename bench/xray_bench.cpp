// Building and writing the configuration for 5000 servers (target: at most 40 ms
// median), and a latency scan of 12 servers through the stand-in core compared with
// four rounds of one probe (target: the scan takes at most 1.15 times as long, so the
// scanner adds no idle time between probes; BM_ScanToFourRoundsRatio gives the ratio).
// The scan's probe_ms counter is one probe's time while three run at once; on a machine
// with fewer than three free cores the probes themselves slow down, which
// BM_ScanTwelveTimedProbes separates from the scanner's own share.

#include "run_task.h"
#include "xray/config_builder.h"
#include "xray/node_ping_scanner.h"
#include "xray/xray_runtime.h"
#include "xray_test_stand.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using TestSupport::runTask;

AppSettings manyNodes(int count)
{
    AppSettings settings{
        .profiles = {},
        .directDomains = {QStringLiteral("mail.example.com"), QStringLiteral("*.example.org")}};
    for (int i = 0; i < count; ++i)
        settings.profiles.append(
            VlessProfile{.name = QStringLiteral("Узел %1").arg(i),
                         .server = QStringLiteral("n%1.example.com").arg(i),
                         .uuid = QStringLiteral("11111111-2222-3333-4444-%1").arg(i, 12, 10, QChar(u'0')),
                         .serverName = QStringLiteral("www.example.com"),
                         .publicKey = QStringLiteral("Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ"),
                         .shortId = QStringLiteral("ab12"),
                         .subscriptionGroupId = QStringLiteral("g")});
    return settings;
}

void BM_BuildAndWrite5000Nodes(benchmark::State& state)
{
    AppSettings settings = manyNodes(5000);
    for (auto _ : state)
        benchmark::DoNotOptimize(runTask(ConfigBuilder::write(settings)));
}
BENCHMARK(BM_BuildAndWrite5000Nodes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// The two halves of the above, to see where the time goes.
void BM_Build5000Nodes(benchmark::State& state)
{
    AppSettings settings = manyNodes(5000);
    for (auto _ : state)
        benchmark::DoNotOptimize(ConfigBuilder::build(settings));
}
BENCHMARK(BM_Build5000Nodes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

void BM_Indent5000Nodes(benchmark::State& state)
{
    AppSettings settings = manyNodes(5000);
    const Json document = ConfigBuilder::build(settings);
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonText::indented(document));
}
BENCHMARK(BM_Indent5000Nodes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// Servers the core takes: a REALITY server without its key would be refused unprobed.
QList<VlessProfile> fastNodes(int count)
{
    QList<VlessProfile> nodes;
    for (int i = 0; i < count; ++i)
        nodes.append(
            VlessProfile{.server = QStringLiteral("fast%1.example.com").arg(i),
                         .uuid = QStringLiteral("id"),
                         .publicKey = QStringLiteral("Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ")});
    return nodes;
}

void BM_FourRoundsOfOneProbe(benchmark::State& state)
{
    const AppSettings settings;
    const VlessProfile node = fastNodes(1).front();
    int measured = 0;
    qint64 probeMilliseconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < 4; ++round)
            measured += runTask(XrayRuntime::probeNode(settings, node)).has_value();
        probeMilliseconds += timer.elapsed();
    }
    state.counters["measured_per_round"] = benchmark::Counter(measured, benchmark::Counter::kAvgIterations);
    // One probe alone, in milliseconds like the scan's counter of the same name.
    state.counters["probe_ms"] = double(probeMilliseconds) / double(4 * state.iterations());
}
BENCHMARK(BM_FourRoundsOfOneProbe)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ScanTwelveNodes(benchmark::State& state)
{
    const AppSettings settings;
    const QList<VlessProfile> nodes = fastNodes(12);
    int measured = 0;
    qint64 probeMilliseconds = 0;
    for (auto _ : state) {
        const QList<NodePingResult> results = runTask(NodePingScanner::scan(
            nodes,
            [&settings, &probeMilliseconds](const VlessProfile& profile,
                                            qsizetype) -> QCoro::Task<std::optional<qint64>> {
                QElapsedTimer probeTimer;
                probeTimer.start();
                const std::optional<qint64> latency = co_await XrayRuntime::probeNode(settings, profile);
                probeMilliseconds += probeTimer.elapsed();
                co_return latency;
            },
            [](QList<NodePingResult>) {}));
        for (const NodePingResult& result : results)
            measured += result.latency.has_value();
    }
    state.counters["measured_per_scan"] = benchmark::Counter(measured, benchmark::Counter::kAvgIterations);
    // How long one probe takes while three run at once; compare with a probe alone.
    state.counters["probe_ms"] = double(probeMilliseconds) / double(12 * state.iterations());
}
BENCHMARK(BM_ScanTwelveNodes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The two above measured in turns, one pair per iteration, so that the ratio compares
// times taken seconds apart rather than minutes apart: this machine's speed drifts by
// more than the margin being measured. ratio_median is the median of the per-pair
// ratios (scan time over four rounds of one probe).
void BM_ScanToFourRoundsRatio(benchmark::State& state)
{
    const AppSettings settings;
    const VlessProfile single = fastNodes(1).front();
    const QList<VlessProfile> nodes = fastNodes(12);
    std::vector<double> ratios;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < 4; ++round)
            runTask(XrayRuntime::probeNode(settings, single));
        const qint64 rounds = timer.restart();
        runTask(NodePingScanner::scan(
            nodes,
            [&settings](const VlessProfile& profile, qsizetype) {
                return XrayRuntime::probeNode(settings, profile);
            },
            [](QList<NodePingResult>) {}));
        ratios.push_back(double(timer.elapsed()) / double(rounds));
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
}
BENCHMARK(BM_ScanToFourRoundsRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(25);

// The scanner alone: twelve probes that each take 120 ms without using the processor.
// Four rounds take 480 ms; anything above that is the scanner's own idle time.
void BM_ScanTwelveTimedProbes(benchmark::State& state)
{
    const QList<VlessProfile> nodes = fastNodes(12);
    for (auto _ : state) {
        runTask(NodePingScanner::scan(
            nodes,
            [](const VlessProfile&, qsizetype index) -> QCoro::Task<std::optional<qint64>> {
                co_await QCoro::sleepFor(std::chrono::milliseconds{120});
                co_return index;
            },
            [](QList<NodePingResult>) {}));
    }
}
BENCHMARK(BM_ScanTwelveTimedProbes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    QTemporaryDir temporary;
    qputenv("TMPDIR", temporary.path().toUtf8());
    const auto stand = std::make_unique<XrayTestStand>(ConfigBuilder::connectivityCheckUrl);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
