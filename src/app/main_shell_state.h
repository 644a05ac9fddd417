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
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Cancellation;
class TerminationWatch;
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
    // The tunnel check is tried again about every second until this long after the core
    // started; each try is bounded by what is left, but given at least a few seconds.
    static constexpr std::chrono::milliseconds kTunnelCheckWindow{12000};
    static constexpr std::chrono::milliseconds kTunnelRetryPause{1000};
    static constexpr qint64 kTunnelAttemptMinSeconds = 3;
    // How long an ending for the system waits for a connect or a check to wind down.
    static constexpr std::chrono::milliseconds kShutdownWait{3000};
    static constexpr std::chrono::milliseconds kSettlePoll{50};
    // Subscriptions older than this are fetched again at start.
    static constexpr std::chrono::seconds kSubscriptionRefreshAge{12 * 3600};
    // How long closing the window waits for an import under way.
    static constexpr std::chrono::milliseconds kImportCloseWait{5000};
    // A node whose checks by the core have failed is named again only after this long
    // without a failure: two of the core's rounds of checks.
    static constexpr std::chrono::milliseconds kObservatoryQuiet{180000};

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
    // The window is to close: set by the first close request, kept until it closes.
    bool closeRequested() const { return m_closeRequested; }
    // A change of the settings is only in memory: the last save failed or was refused.
    bool unsavedChanges() const { return m_unsaved; }
    // The proxy values saved for restoring, while the system proxy points at the core.
    const std::optional<ProxyState>& proxyBackup() const { return m_proxyBackup; }
    // The core of the current session, if one runs.
    QProcess* process() const;
    // The core in use as the settings page names it ("Xray core 25.2.21", or that none
    // was found); empty until it has been looked for.
    const QString& coreLine() const { return m_coreLine; }

    // Appends "[HH:MM] message\n" in local time and rebuilds the views. Beyond
    // kLogLineLimit lines, whole lines go from the front.
    void addLog(const QString& message);

    // The local time, as the controller's clock tells it.
    QDateTime now() const { return m_clock(); }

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
    // Stops the session and closes the window, once. A latency check is stopped first,
    // and a connect stops after the step it is in; the window closes once they are done.
    QCoro::Task<> closeWindowSafely();
    // The system ends the client (logout, shutdown, a termination signal): everything
    // the client started ends at once, the proxy is restored, and the window closes,
    // within the few seconds the system allows.
    QCoro::Task<> shutdown();
    // Runs shutdown() when the watch hears the system end the client, then tells it.
    void shutdownOn(TerminationWatch& watch);
    // Stops a running latency check: its probes end now, unmeasured servers show as
    // not checked.
    void cancelPing();
    // Writes the configuration, lets the core test it and logs its verdict.
    QCoro::Task<> checkConfig();
    // Measures every usable server of the active group and reports the best.
    QCoro::Task<> checkPing();

    // The settings page's operations. Each edits the settings, saves them and rebuilds the
    // views; a save that fails is said in the window and the change stays in memory.
    //
    // Imports the pasted text as a new subscription group and makes it the active one.
    // True once the servers are saved. One import runs at a time; its state is what the
    // settings page shows.
    QCoro::Task<bool> importServers(QString text);
    bool importing() const { return m_importing; }
    // The failure or the summary of the last import, until the settings page is left.
    const std::optional<QString>& importError() const { return m_importError; }
    const std::optional<QString>& importSummary() const { return m_importSummary; }
    // Adds the domain as typed, cleaned as the configuration cleans it; returns why it was
    // not added (not a domain, already listed), or nothing. An empty text adds nothing and
    // says nothing.
    std::optional<QString> addDirectDomain(const QString& typed);
    // Removes the first entry equal to the domain.
    void removeDirectDomain(const QString& domain);
    void selectSubscriptionGroup(const QString& id);
    // Fetches the group's servers again from the address it was made from, as an import
    // of that address does: the group keeps its id and whether it is the active one.
    QCoro::Task<bool> refreshSubscription(QString groupId);
    // Removes the group and its servers; when it was the active group, the fallback group
    // becomes active.
    void removeSubscriptionGroup(const QString& groupId);

    // How long the connect waits after starting the core; tests shorten it.
    void setSettleTime(std::chrono::milliseconds settleTime) { m_settleTime = settleTime; }
    // How long after the core's start the tunnel check is tried again; tests shorten it.
    void setTunnelCheckWindow(std::chrono::milliseconds window) { m_tunnelCheckWindow = window; }

signals:
    // Rebuild the views.
    void changed();
    // Show a message in the window's transient notification bar.
    void notificationRequested(const QString& message);
    // Open the latency dialog over the window, following the holder.
    void latencyDialogRequested(std::shared_ptr<NodePingResultsHolder> results, const QString& title);

private:
    struct CoreRun;

    QCoro::Task<> loadSettings();
    // Looks for the core again and asks it for its version.
    QCoro::Task<> refreshCoreLine();
    QCoro::Task<> connectSession();
    QCoro::Task<> connectSteps();
    QCoro::Task<qint64> verifyTunnelPatiently(std::shared_ptr<CoreRun> run, QElapsedTimer coreStarted);
    QCoro::Task<> disconnectSession();
    QCoro::Task<> onCoreExited(std::shared_ptr<CoreRun> run);
    // Writes settings.json, or says in the window why it was not written (unless told not
    // to) and throws.
    void saveSettingsFile(bool tell = true);
    // save() for a change the user made on the settings page: not waited for, a failure
    // said in the window by the save itself.
    void saveChange();
    // Imports the text into the settings (refreshing the group of a known subscription
    // address, else as a new active group) and saves; returns the summary. Throws the
    // import's or the save's failure. With waitForSession the servers change only once no
    // connect runs.
    QCoro::Task<QString> fetchServers(QString text, bool waitForSession);
    // At start: the subscriptions last fetched more than kSubscriptionRefreshAge ago,
    // one at a time, each logged.
    QCoro::Task<> refreshStaleSubscriptions();
    // One line of the core's output: logged, with its observatory's failures folded.
    void onCoreLine(CoreRun& run, const QString& line);
    // A server known to work, for the next configuration's first node and fallback.
    void rememberGoodNode(const VlessProfile& node);
    // A connect in progress gives up at its next step once the window is to close.
    void stopIfClosing() const;
    // Until the condition holds, at most the timeout (milliseconds::max() waits for ever).
    QCoro::Task<> waitUntil(std::function<bool()> done, std::chrono::milliseconds timeout);
    // Restores the saved proxy values, if any; on failure keeps them and rethrows.
    QCoro::Task<> restoreSavedProxy();
    std::shared_ptr<CoreRun> adoptCore(std::unique_ptr<QProcess> process);
    void terminateCore();

    WindowControl* m_window;
    Clock m_clock;
    SystemProxy& m_systemProxy;
    std::chrono::milliseconds m_settleTime = kSettleTime;
    std::chrono::milliseconds m_tunnelCheckWindow = kTunnelCheckWindow;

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
    bool m_closeRequested = false;
    bool m_shuttingDown = false;
    // settings.json could not be read at start: it is never written over in this run.
    bool m_settingsLocked = false;
    bool m_unsaved = false;
    std::shared_ptr<Cancellation> m_pingCancellation;
    bool m_importing = false;
    // The settings page was left while the import ran: its outcome is not shown.
    bool m_importUnseen = false;
    std::optional<QString> m_importError;
    std::optional<QString> m_importSummary;
    QString m_coreLine;
};
