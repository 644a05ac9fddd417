/*
 * Runs one latency check as a coroutine: it marks the check as running, validates the settings,
 * scans the usable profiles with one cancellable probe each, and lets the scan's partial results
 * flow into a holder that the dialog follows. It then keeps the first ranked result that has a
 * latency as the session's round trip. Members are touched after the await only through the
 * QPointer guard, since the object may be gone by the time the scan ends.
 */
#include "app/latency_check.h"

#include "app/session_context.h"
#include "app/session_texts.h"
#include "app/settings_keeper.h"
#include "platform/cancellation.h"
#include "platform/errors.h"
#include "xray/node_ping_scanner.h"
#include "xray/xray_runtime.h"

#include <QPointer>

LatencyCheck::LatencyCheck(SessionContext& context, SettingsKeeper& settings, std::function<bool()> otherRun,
                           QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_otherRun(std::move(otherRun))
{
}

void LatencyCheck::cancel()
{
    // Only a running check holds a cancellation; at any other time this does nothing.
    if (m_cancellation)
        m_cancellation->request();
}

QCoro::Task<> LatencyCheck::run()
{
    if (m_otherRun() || m_pinging || m_context.closeRequested)
        co_return;
    QPointer<LatencyCheck> self(this);
    m_pinging = true;
    emit m_context.changed();

    const QList<VlessProfile> usable = m_settings.settings().usableSelectedProfiles();
    // The holder starts with every usable profile marked as checking and is shared by the scan's
    // callback and the dialog.
    auto results = std::make_shared<NodePingResultsHolder>(NodePingResultsHolder::checking(usable));

    std::exception_ptr failure;
    try {
        if (const std::optional<QString> problem = m_settings.validate())
            throw StateError(*problem);
        m_context.addLog(SessionTexts::latencyCheckStarted(usable.size()));

        // The probes read the settings as they are now; later edits do not reach them.
        const AppSettings settings = m_settings.settings();
        auto cancellation = std::make_shared<Cancellation>();
        // Kept so that cancel() reaches the probes of this run.
        m_cancellation = cancellation;
        auto scan = NodePingScanner::scan(
            usable,
            [settings, cancellation](const VlessProfile& profile, qsizetype) {
                return XrayRuntime::probeNode(settings, profile, {}, cancellation);
            },
            [results](QList<NodePingResult> list) { results->set(std::move(list)); }, cancellation);
        emit dialogRequested(results, activeGroupLabel(m_settings.settings()));
        const QList<NodePingResult> ranked = co_await std::move(scan);

        std::optional<NodePingResult> best;
        // The list is ranked, so the first entry with a latency is taken as the best.
        for (const NodePingResult& r : ranked) {
            if (r.latency) {
                best = r;
                break;
            }
        }
        if (self && best) {
            m_context.lastRttMs = best->latency;
            m_settings.rememberGoodNode(best->profile);
            emit m_context.changed();
            m_context.addLog(SessionTexts::latencyBest(*best->latency, best->profile.server));
        } else if (self && cancellation->requested()) {
            // A stopped check says nothing about the nodes it did not reach.
            m_context.addLog(SessionTexts::latencyStopped());
        } else if (self) {
            m_context.lastRttMs.reset();
            emit m_context.changed();
            m_context.addLog(SessionTexts::latencyNoneReachable());
        }
    } catch (...) {
        // The failure is kept so that the holder is still released and the flags reset below.
        failure = std::current_exception();
    }
    if (failure && self) {
        const QString text = errorText(failure);
        emit m_context.notificationRequested(SessionTexts::latencyFailed(text));
        m_context.addLog(SessionTexts::latencyFailedLog(text));
    }
    results->release();
    if (self) {
        m_cancellation.reset();
        m_pinging = false;
        emit m_context.changed();
    }
}
