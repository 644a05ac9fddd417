#pragma once

// The connection: connect, disconnect, the death of the core and the session's part of
// closing, with what they own: the running core, the saved proxy values, the flags
// `connected` and `busy`, and the session clock.

#include "sysproxy/system_proxy.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class SessionContext;
class SettingsKeeper;
struct ObservedCore;

class ConnectionSession : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSettleTime{2400};
    static constexpr std::chrono::milliseconds kExitProbeTime{1};
    // The tunnel check is tried again about every second until this long after the core
    // started; each try is bounded by what is left, but given at least a few seconds.
    static constexpr std::chrono::milliseconds kTunnelCheckWindow{12000};
    static constexpr std::chrono::milliseconds kTunnelRetryPause{1000};
    static constexpr qint64 kTunnelAttemptMinSeconds = 3;

    // otherRun tells whether another run (a latency check) holds the session, so that
    // neither starts while the other runs.
    ConnectionSession(SessionContext& context, SettingsKeeper& settings, SystemProxy& systemProxy,
                      std::function<bool()> otherRun, QObject* parent = nullptr);
    ~ConnectionSession() override;

    bool connected() const { return m_connected; }
    bool busy() const { return m_busy; }
    // The last connect failed, or the core of the session ended by itself; until the next
    // connect or disconnect begins.
    bool failed() const { return m_failed; }
    std::optional<QDateTime> sessionStart() const { return m_sessionStart; }
    const QString& sessionClock() const { return m_sessionClock; }
    // The proxy values saved for restoring, while the system proxy points at the core.
    const std::optional<ProxyState>& proxyBackup() const { return m_proxyBackup; }
    // The core of the current session, if one runs.
    QProcess* process() const;

    // "HH:MM:SS" with hours padded to two digits and never wrapped.
    static QString formatSessionClock(qint64 elapsedSeconds);
    // One tick of the session clock.
    void tick();

    // Connects when idle, disconnects when connected; does nothing while busy, while
    // another run holds the session, or once the window is to close (unless it closes).
    QCoro::Task<> togglePower();
    // The system ends the client: the core ends now, the proxy is restored and the
    // session is over.
    QCoro::Task<> endForShutdown();
    // Ends the core of the session, if one runs, without waiting.
    void terminateCore();

    // How long the connect waits after starting the core; tests shorten it.
    void setSettleTime(std::chrono::milliseconds settleTime) { m_settleTime = settleTime; }
    // How long after the core's start the tunnel check is tried again; tests shorten it.
    void setTunnelCheckWindow(std::chrono::milliseconds window) { m_tunnelCheckWindow = window; }

private:
    QCoro::Task<> connectSession();
    // The configuration, written and tested by the core, and the core started on it.
    QCoro::Task<std::shared_ptr<ObservedCore>> startCore();
    // The core settled and carrying a request; the system proxy pointed at it.
    QCoro::Task<> bringUp(std::shared_ptr<ObservedCore> run);
    QCoro::Task<qint64> verifyTunnelPatiently(std::shared_ptr<ObservedCore> run, QElapsedTimer coreStarted);
    QCoro::Task<> disconnectSession();
    QCoro::Task<> onCoreExited(std::shared_ptr<ObservedCore> run);
    // Restores the saved proxy values, if any; on failure keeps them and rethrows.
    QCoro::Task<> restoreSavedProxy();
    std::shared_ptr<ObservedCore> adoptCore(std::unique_ptr<QProcess> process);
    // A connect in progress gives up at its next step once the window is to close.
    void stopIfClosing() const;

    SessionContext& m_context;
    SettingsKeeper& m_settings;
    SystemProxy& m_systemProxy;
    std::function<bool()> m_otherRun;
    std::chrono::milliseconds m_settleTime = kSettleTime;
    std::chrono::milliseconds m_tunnelCheckWindow = kTunnelCheckWindow;

    bool m_connected = false;
    bool m_busy = false;
    bool m_failed = false;
    std::shared_ptr<ObservedCore> m_process;
    std::optional<ProxyState> m_proxyBackup;
    std::optional<QDateTime> m_sessionStart;
    QString m_sessionClock = QStringLiteral("00:00:00");
};
