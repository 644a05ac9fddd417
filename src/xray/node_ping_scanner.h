#pragma once

// Runs latency probes over a list of servers, at most three at a time, and hands out a
// freshly ranked copy of the whole result list at the start and after every probe.

#include "model/vless_profile.h"
#include "xray/node_ping_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

class Cancellation;

class NodePingScanner {
public:
    static constexpr qsizetype concurrentProbes = 3;

    using Probe =
        std::function<QCoro::Task<std::optional<qint64>>(const VlessProfile& profile, qsizetype index)>;
    using Update = std::function<void(QList<NodePingResult> results)>;

    // Returns the final ranked list. A probe that throws counts as no measurement. Once
    // the cancellation is requested no further probe starts, and the entries that were
    // never measured end as cancelled (the probes under way are the probe's to stop).
    static QCoro::Task<QList<NodePingResult>> scan(QList<VlessProfile> profiles, Probe probe, Update onUpdate,
                                                   std::shared_ptr<const Cancellation> cancellation = {});

    // Measured entries first, fastest first; ties and unmeasured entries by index.
    static QList<NodePingResult> sorted(const QList<NodePingResult>& results);
};
