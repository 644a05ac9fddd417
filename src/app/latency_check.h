#pragma once

// The latency check: every usable server of the active group measured through its own
// short-lived core, the results followed live by the latency dialog, the best kept as the
// session's last round trip. It can be stopped while it runs.

#include "xray/node_ping_results_holder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

class Cancellation;
class SessionContext;
class SettingsKeeper;

class LatencyCheck : public QObject {
    Q_OBJECT
public:
    // otherRun tells whether another run (a connect or disconnect) holds the session, so
    // that neither starts while the other runs.
    LatencyCheck(SessionContext& context, SettingsKeeper& settings, std::function<bool()> otherRun,
                 QObject* parent = nullptr);

    bool pinging() const { return m_pinging; }
    // Measures every usable server of the active group and reports the best; does nothing
    // while another run holds the session or once the window is to close.
    QCoro::Task<> run();
    // Stops a running check: its probes end now, unmeasured servers show as not checked.
    void cancel();

signals:
    // Open the latency dialog over the window, following the holder.
    void dialogRequested(std::shared_ptr<NodePingResultsHolder> results, const QString& title);

private:
    SessionContext& m_context;
    SettingsKeeper& m_settings;
    std::function<bool()> m_otherRun;
    bool m_pinging = false;
    std::shared_ptr<Cancellation> m_cancellation;
};
