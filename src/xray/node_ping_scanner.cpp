#include "xray/node_ping_scanner.h"

#include "platform/cancellation.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// Shared by the workers of one scan; each worker keeps it alive, so it outlives them
// whatever becomes of the scan itself.
struct ScanState {
    QList<VlessProfile> profiles;
    NodePingScanner::Probe probe;
    NodePingScanner::Update onUpdate;
    QList<NodePingResult> results;
    qsizetype next = 0;
    std::exception_ptr updateFailure;
    std::shared_ptr<const Cancellation> cancellation;

    bool cancelled() const { return cancellation && cancellation->requested(); }
};

QCoro::Task<std::optional<qint64>> runProbe(const std::shared_ptr<ScanState>& state, qsizetype index)
{
    try {
        co_return co_await state->probe(state->profiles[index], index);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> worker(std::shared_ptr<ScanState> state)
{
    while (!state->cancelled()) {
        const qsizetype index = state->next++;
        if (index >= state->profiles.size())
            co_return;
        const std::optional<qint64> latency = co_await runProbe(state, index);
        // A probe cut short by the cancellation measured nothing, and failed in nothing.
        const NodePingStatus status = latency              ? NodePingStatus::reachable
                                      : state->cancelled() ? NodePingStatus::cancelled
                                                           : NodePingStatus::failed;
        state->results[index] = NodePingResult{
            .profile = state->profiles[index], .index = index, .latency = latency, .status = status};
        try {
            state->onUpdate(NodePingScanner::sorted(state->results));
        } catch (...) {
            if (!state->updateFailure)
                state->updateFailure = std::current_exception();
        }
    }
}

} // namespace

QList<NodePingResult> NodePingScanner::sorted(const QList<NodePingResult>& results)
{
    const auto ranksBefore = [](const NodePingResult& a, const NodePingResult& b) {
        if (a.latency && b.latency) {
            if (*a.latency != *b.latency)
                return *a.latency < *b.latency;
            return a.index < b.index;
        }
        if (a.latency.has_value() != b.latency.has_value())
            return a.latency.has_value();
        return a.index < b.index;
    };
    // A list that is already ranked (the usual case for a list that was ranked once and
    // is ranked again by whoever shows it) goes back shared, without a copy.
    if (std::is_sorted(results.cbegin(), results.cend(), ranksBefore))
        return results;
    // Otherwise positions are ranked rather than whole records, which hold a server with
    // all its fields, and each record is copied once into its place.
    std::vector<qsizetype> order(static_cast<std::size_t>(results.size()));
    std::iota(order.begin(), order.end(), qsizetype{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return ranksBefore(results[a], results[b]); });
    QList<NodePingResult> ordered;
    ordered.reserve(results.size());
    for (const qsizetype position : order)
        ordered.append(results[position]);
    return ordered;
}

QCoro::Task<QList<NodePingResult>> NodePingScanner::scan(QList<VlessProfile> profiles, Probe probe,
                                                         Update onUpdate,
                                                         std::shared_ptr<const Cancellation> cancellation)
{
    auto state = std::make_shared<ScanState>();
    state->cancellation = std::move(cancellation);
    state->profiles = std::move(profiles);
    state->probe = std::move(probe);
    state->onUpdate = std::move(onUpdate);
    for (qsizetype i = 0; i < state->profiles.size(); ++i)
        state->results.append(NodePingResult{.profile = state->profiles[i],
                                             .index = i,
                                             .latency = std::nullopt,
                                             .status = NodePingStatus::checking});
    state->onUpdate(sorted(state->results));

    std::vector<QCoro::Task<>> workers;
    const qsizetype count = std::min(concurrentProbes, state->profiles.size());
    for (qsizetype i = 0; i < count; ++i)
        workers.push_back(worker(state));
    for (QCoro::Task<>& running : workers)
        co_await running;
    if (state->cancelled()) {
        bool marked = false;
        for (NodePingResult& entry : state->results) {
            if (entry.status == NodePingStatus::checking) {
                entry.status = NodePingStatus::cancelled;
                marked = true;
            }
        }
        if (marked)
            state->onUpdate(sorted(state->results));
    }
    if (state->updateFailure)
        std::rethrow_exception(state->updateFailure);
    co_return sorted(state->results);
}
