#pragma once

// One started core of the session and what its output tells: the node that carried the
// tunnel check, and when each node last failed one of the core's own checks.

#include "app/running_core.h"
#include "model/vless_profile.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <chrono>
#include <memory>
#include <optional>

// The connect run and the session share it; it goes when both let go, on the event loop,
// as a handler of the core's own signals may still be running.
struct ObservedCore {
    // A node whose checks by the core have failed is named again only after this long
    // without a failure: two of the core's rounds of checks.
    static constexpr std::chrono::milliseconds kObservatoryQuiet{180000};

    std::unique_ptr<RunningCore, void (*)(RunningCore*)> core{nullptr,
                                                              [](RunningCore* c) { c->deleteLater(); }};
    // Started when the core was.
    QElapsedTimer started;
    // The servers of the configuration, in the order of their tags.
    QList<VlessProfile> nodes;
    // The node that carried the last request to the check address, as the core's access
    // log names it.
    std::optional<qsizetype> checkNode;
    // When each node last failed one of the core's own checks.
    QHash<qsizetype, QElapsedTimer> lastFailure;

    // Learns from one line of the core's output; returns what goes to the session log: the
    // line itself, a node's failure folded into one line, or nothing while that node's
    // failures are being repeated.
    std::optional<QString> note(const QString& line);
};
