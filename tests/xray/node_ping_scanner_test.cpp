/*
 * Checks NodePingScanner. sorted ranks ping results. scan probes every profile through a callback,
 * at most three at a time, and hands a fresh ranked list to a receiver once at the start and again
 * after each probe ends. A probe that throws counts as failed, and a cancellation starts no
 * further probes and marks the unmeasured entries as cancelled. ConcurrencyProbe supplies a timed
 * fake probe that records start order and the peak number running; runTask drives each scan to its
 * end.
 */
#include "platform/cancellation.h"
#include "run_task.h"
#include "xray/node_ping_scanner.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using TestSupport::runTask;

// Profile i is named "Узел i" with server "si", so entries can be told apart by name and server.
QList<VlessProfile> profiles(int count)
{
    QList<VlessProfile> list;
    for (int i = 0; i < count; ++i)
        list.append(
            VlessProfile{.name = QStringLiteral("Узел %1").arg(i), .server = QStringLiteral("s%1").arg(i)});
    return list;
}

// Status follows latency: a value makes the entry reachable, none makes it failed.
NodePingResult entry(qsizetype index, std::optional<qint64> latency)
{
    return NodePingResult{.profile = VlessProfile{},
                          .index = index,
                          .latency = latency,
                          .status = latency ? NodePingStatus::reachable : NodePingStatus::failed};
}

// Reduces a result list to its index order, the form the expectations compare.
QList<qsizetype> indices(const QList<NodePingResult>& results)
{
    QList<qsizetype> list;
    for (const NodePingResult& result : results)
        list.append(result.index);
    return list;
}

// Counts the probes running at once, through the probe callback itself.
struct ConcurrencyProbe {
    // Probes currently between their start and their finish.
    int running = 0;
    // Highest value running has reached.
    int peak = 0;
    // Indexes in the order their probes began.
    QList<qsizetype> started;
    // Fixed answers by index. An index not listed answers 100 + index, so index 2 gives 102.
    std::map<qsizetype, std::optional<qint64>> answers;

    NodePingScanner::Probe callback(std::chrono::milliseconds duration = 40ms)
    {
        // The lambda captures this, so the ConcurrencyProbe must outlive the scan. With the
        // default 40 ms, index 4 sleeps 40 + 15 = 55 ms and index 3 sleeps 40 ms, so probes end
        // out of start order.
        return [this, duration](const VlessProfile&, qsizetype index) -> QCoro::Task<std::optional<qint64>> {
            started.append(index);
            // Counting up before the wait and down after it makes peak the largest number of
            // overlapping probes.
            peak = std::max(peak, ++running);
            co_await QCoro::sleepFor(duration + std::chrono::milliseconds{(index % 3) * 15});
            --running;
            const auto it = answers.find(index);
            co_return it == answers.end() ? std::optional<qint64>{100 + index} : it->second;
        };
    }
};

TEST(NodePingSorted, OrdersMeasuredFirstThenByIndex)
{
    // Index 3 (85 ms) ranks first. Indexes 1 and 2 tie at 120 ms and keep index order. Index 0 has
    // no time and goes last.
    const QList<NodePingResult> input{entry(2, 120), entry(0, std::nullopt), entry(3, 85), entry(1, 120)};
    const QList<NodePingResult> ordered = NodePingScanner::sorted(input);
    EXPECT_EQ(indices(ordered), (QList<qsizetype>{3, 1, 2, 0}));
    EXPECT_EQ(indices(input), (QList<qsizetype>{2, 0, 3, 1})) << "the input is left as it was";
}

TEST(NodePingSorted, CheckingAndFailedEntriesKeepIndexOrderAfterMeasured)
{
    // Only 0 and 1 are measured. The rest, failed or still checking, follow in index order
    // whatever their status.
    QList<NodePingResult> input{entry(4, std::nullopt), entry(1, 300), entry(3, std::nullopt), entry(0, 50)};
    input.append(NodePingResult{
        .profile = {}, .index = 2, .latency = std::nullopt, .status = NodePingStatus::checking});
    input.append(NodePingResult{
        .profile = {}, .index = 5, .latency = std::nullopt, .status = NodePingStatus::checking});
    EXPECT_EQ(indices(NodePingScanner::sorted(input)), (QList<qsizetype>{0, 1, 2, 3, 4, 5}));
}

TEST(NodePingScanner, EmptyListReportsOnceAndRunsNoProbe)
{
    ConcurrencyProbe probe;
    QList<QList<NodePingResult>> updates;
    // An empty list still gets one report, an empty one, and no probe starts.
    const QList<NodePingResult> final = runTask(NodePingScanner::scan(
        {}, probe.callback(), [&](QList<NodePingResult> results) { updates.append(results); }));
    EXPECT_TRUE(final.isEmpty());
    ASSERT_EQ(updates.size(), 1);
    EXPECT_TRUE(updates[0].isEmpty());
    EXPECT_TRUE(probe.started.isEmpty());
}

TEST(NodePingScanner, NeverMoreThanThreeProbesAtOnce)
{
    ConcurrencyProbe probe;
    // Eight profiles and a peak of exactly three show the limit is both reached and kept.
    const QList<NodePingResult> final =
        runTask(NodePingScanner::scan(profiles(8), probe.callback(), [](QList<NodePingResult>) {}));
    EXPECT_EQ(probe.peak, 3);
    EXPECT_EQ(probe.started, (QList<qsizetype>{0, 1, 2, 3, 4, 5, 6, 7})) << "probes start in input order";
    EXPECT_EQ(final.size(), 8);
}

TEST(NodePingScanner, TwoProfilesRunTwoWorkers)
{
    ConcurrencyProbe probe;
    runTask(NodePingScanner::scan(profiles(2), probe.callback(), [](QList<NodePingResult>) {}));
    EXPECT_EQ(probe.peak, 2);
    EXPECT_EQ(probe.started.size(), 2);
}

TEST(NodePingScanner, HandsOutAFreshRankedListAfterEveryProbe)
{
    ConcurrencyProbe probe;
    // Four probes give five updates: the opening one plus one per finished probe.
    probe.answers = {{0, std::nullopt}, {1, 120}, {2, 120}, {3, 85}};
    QList<QList<NodePingResult>> updates;
    const QList<NodePingResult> final = runTask(NodePingScanner::scan(
        profiles(4), probe.callback(), [&](QList<NodePingResult> results) { updates.append(results); }));

    ASSERT_EQ(updates.size(), 5);
    for (const NodePingResult& result : updates[0]) {
        EXPECT_EQ(result.status, NodePingStatus::checking);
        EXPECT_FALSE(result.latency.has_value());
    }
    EXPECT_EQ(indices(updates[0]), (QList<qsizetype>{0, 1, 2, 3}));
    for (qsizetype u = 1; u < updates.size(); ++u) {
        // Each later update is already in sorted order and holds u finished entries.
        EXPECT_EQ(indices(updates[u]), indices(NodePingScanner::sorted(updates[u]))) << "update " << u;
        qsizetype finished = 0;
        for (const NodePingResult& result : updates[u])
            finished += result.status != NodePingStatus::checking;
        EXPECT_EQ(finished, u) << "one more finished entry per update";
    }
    // Earlier lists are the receiver's own: later updates did not change them.
    EXPECT_EQ(updates[0][0].status, NodePingStatus::checking);
    EXPECT_EQ(indices(final), (QList<qsizetype>{3, 1, 2, 0}));
    EXPECT_EQ(final[0].status, NodePingStatus::reachable);
    EXPECT_EQ(final[0].latency, 85);
    // The final entry carries the input profile, although the probe returned only a time.
    EXPECT_EQ(final[0].profile.name, QStringLiteral("Узел 3"));
    EXPECT_EQ(final[3].status, NodePingStatus::failed);
}

TEST(NodePingScanner, AFailingProbeCountsAsUnreachableAndTheScanGoesOn)
{
    int calls = 0;
    // Index 0 throws before its first wait and index 1 throws after it; indexes 2 and 3 both
    // answer 7.
    const NodePingScanner::Probe probe = [&calls](const VlessProfile&,
                                                  qsizetype index) -> QCoro::Task<std::optional<qint64>> {
        ++calls;
        if (index == 0)
            throw std::runtime_error("at once");
        co_await QCoro::sleepFor(10ms);
        if (index == 1)
            throw std::runtime_error("later");
        co_return 7;
    };
    const QList<NodePingResult> final =
        runTask(NodePingScanner::scan(profiles(4), probe, [](QList<NodePingResult>) {}));
    // Every profile is still probed after a failure.
    EXPECT_EQ(calls, 4);
    // Indexes 2 and 3 tie at 7 ms and keep index order, followed by the failed 0 and 1.
    EXPECT_EQ(indices(final), (QList<qsizetype>{2, 3, 0, 1}));
    EXPECT_EQ(final[2].status, NodePingStatus::failed);
    EXPECT_EQ(final[3].status, NodePingStatus::failed);
}

TEST(NodePingScanner, AProbeCallbackThatThrowsBeforeReturningATaskCountsAsUnreachable)
{
    // With no co_await or co_return, this lambda is an ordinary function, so it throws during the
    // call itself, before any task exists.
    const NodePingScanner::Probe probe = [](const VlessProfile&,
                                            qsizetype) -> QCoro::Task<std::optional<qint64>> {
        throw std::runtime_error("no task at all");
    };
    const QList<NodePingResult> final =
        runTask(NodePingScanner::scan(profiles(2), probe, [](QList<NodePingResult>) {}));
    ASSERT_EQ(final.size(), 2);
    EXPECT_EQ(final[0].status, NodePingStatus::failed);
    EXPECT_EQ(final[1].status, NodePingStatus::failed);
}

TEST(NodePingScanner, ACancelledScanStartsNoMoreProbesAndMarksWhatItDidNotMeasure)
{
    ConcurrencyProbe probe;
    auto cancellation = std::make_shared<Cancellation>();
    QList<QList<NodePingResult>> updates;
    // A 200 ms base sleep keeps the first three probes running while the request below is made.
    auto scan = NodePingScanner::scan(
        profiles(8), probe.callback(200ms), [&](QList<NodePingResult> list) { updates.append(list); },
        cancellation);
    // The first three probes are under way; the check is stopped.
    cancellation->request();
    const QList<NodePingResult> final = runTask(std::move(scan));
    EXPECT_EQ(probe.started, (QList<qsizetype>{0, 1, 2})) << "nothing starts after the stop";
    ASSERT_EQ(final.size(), 8);
    for (const NodePingResult& result : final) {
        // The three started probes still finish and keep their measurement. Indexes 3 to 7 never
        // start and are cancelled.
        if (result.index < 3)
            EXPECT_EQ(result.status, NodePingStatus::reachable)
                << result.index << ": a probe that finished counts";
        else
            EXPECT_EQ(result.status, NodePingStatus::cancelled) << result.index;
    }
    ASSERT_FALSE(updates.isEmpty());
    // Unmeasured entries sort by index after the measured ones, so the last entry, index 7, shows
    // the cancellation.
    EXPECT_EQ(updates.last().last().status, NodePingStatus::cancelled) << "the dialog is told as well";
}

} // namespace
