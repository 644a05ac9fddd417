#pragma once

// One entry of a latency check: the probed server, its position in the checked list,
// and the measured time once its probe has finished.

#include "model/vless_profile.h"

#include <optional>

// cancelled: the check was stopped before this entry was measured.
enum class NodePingStatus { checking, reachable, failed, cancelled };

// A finished probe replaces its entry with a new record rather than changing it.
struct NodePingResult {
    VlessProfile profile;
    qsizetype index = 0;
    std::optional<qint64> latency;
    NodePingStatus status = NodePingStatus::checking;
};
