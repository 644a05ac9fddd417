#pragma once

// The session controller: the single owner of the settings, the running core, the
// saved proxy values, the busy flags, the session clock and the session log. It holds
// no widget; views read its values on changed() and call back into it, and it reaches
// its window only through WindowControl.

#include "model/app_settings.h"
#include "sysproxy/system_proxy.h"
#include "xray/node_ping_results_holder.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class WindowControl;

class MainShellState : public QObject {
    Q_OBJECT
public:
    // The local time; tests inject their own.
    using Clock = std::function<QDateTime()>;

    static constexpr int kClockIntervalMs = 1000;
    static constexpr std::chrono::milliseconds kSettleTime{2400};
    static constexpr std::chrono::milliseconds kExitProbeTime{1};
    // The core logs a line for every proxied connection: the log keeps this many lines.
    static constexpr qsizetype kLogLineLimit = 2000;
    // Leftovers of a crash are swept at start once they are this old; younger ones may
    // belong to another running copy of the client.
    static constexpr std::chrono::minutes kLeftoverAge{10};

    explicit MainShellState(WindowControl* window, Clock clock = &QDateTime::currentDateTime,
                            QObject* parent = nullptr);
    ~MainShellState() override;

    AppSettings& settings() { return m_settings; }
    int pageIndex() const { return m_pageIndex; }
    void setPageIndex(int index);
    bool connected() const { return m_connected; }
    bool busy() const { return m_busy; }
    bool pinging() const { return m_pinging; }
    std::optional<qint64> lastRttMs() const { return m_lastRttMs; }
    const QString& log() const { return m_log; }
    std::optional<QDateTime> sessionStart() const { return m_sessionStart; }
    const QString& sessionClock() const { return m_sessionClock; }
    bool closing() const { return m_closing; }
    // The proxy values saved for restoring, while the system proxy points at the core.
    const std::optional<ProxyState>& proxyBackup() const { return m_proxyBackup; }
    // The system proxy this machine has, chosen once at creation.
    const SystemProxy& systemProxy() const { return m_systemProxy; }
    // The core of the current session, if one runs.
    QProcess* process() const;

    // Appends "[HH:MM] message\n" in local time and rebuilds the views. Beyond
    // kLogLineLimit lines, whole lines go from the front.
    void addLog(const QString& message);

    // One tick of the session clock; the timer calls it every second.
    void tick();

    // "HH:MM:SS" with hours padded to two digits and never wrapped.
    static QString formatSessionClock(qint64 elapsedSeconds);

    // Connects when idle, disconnects when connected; does nothing while busy or pinging.
    QCoro::Task<> togglePower();
    // The first problem of the settings as a message, or nothing.
    std::optional<QString> validate() const;
    // settings.json, then the core's configuration. Failures go to the caller.
    QCoro::Task<> save();
    // Keeps the window's place and size in the settings and saves them when they changed;
    // not before the settings have been read, so a file not yet loaded is never replaced.
    void rememberWindowGeometry(const QRect& geometry);
    // The window's intercepted close request.
    void onWindowClose();
    // Stops the session and closes the window; ignored while busy, pinging or closing.
    QCoro::Task<> closeWindowSafely();
    // Writes the configuration, lets the core test it and logs its verdict.
    QCoro::Task<> checkConfig();
    // Measures every usable server of the active group and reports the best.
    QCoro::Task<> checkPing();

    // How long the connect waits after starting the core; tests shorten it.
    void setSettleTime(std::chrono::milliseconds settleTime) { m_settleTime = settleTime; }

signals:
    // Rebuild the views.
    void changed();
    // Show a message in the window's transient notification bar.
    void notificationRequested(const QString& message);
    // Open the latency dialog over the window, following the holder.
    void latencyDialogRequested(std::shared_ptr<NodePingResultsHolder> results, const QString& title);

private:
    struct CoreRun;
    // How a core ended: its exit code, or a crash (a signal or a kill), which has none.
    struct CoreExit {
        int code = 0;
        bool crashed = false;
    };

    QCoro::Task<> loadSettings();
    QCoro::Task<> connectSession();
    QCoro::Task<> connectSteps();
    QCoro::Task<> disconnectSession();
    QCoro::Task<> onCoreExited(std::shared_ptr<CoreRun> run);
    // Restores the saved proxy values, if any; on failure keeps them and rethrows.
    QCoro::Task<> restoreSavedProxy();
    std::shared_ptr<CoreRun> adoptCore(std::unique_ptr<QProcess> process);
    void terminateCore();
    QCoro::Task<std::optional<CoreExit>> probeExit(std::shared_ptr<CoreRun> run);

    WindowControl* m_window;
    Clock m_clock;
    SystemProxy& m_systemProxy;
    std::chrono::milliseconds m_settleTime = kSettleTime;

    AppSettings m_settings;
    bool m_settingsLoaded = false;
    int m_pageIndex = 0;
    bool m_connected = false;
    bool m_busy = false;
    bool m_pinging = false;
    std::optional<qint64> m_lastRttMs;
    std::shared_ptr<CoreRun> m_process;
    QString m_log;
    qsizetype m_logLines = 0;
    std::optional<QDateTime> m_sessionStart;
    QTimer m_clockTimer;
    QString m_sessionClock = QStringLiteral("00:00:00");
    std::optional<ProxyState> m_proxyBackup;
    bool m_closing = false;
};
