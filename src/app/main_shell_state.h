#pragma once

// The session controller: the single owner of the session. It composes the parts that
// each do one job (the settings and their edits, the connection, the latency check, the
// configuration check, the subscription groups), starts the session and closes it. It
// holds no widget; views read its values on changed() and call back into it, and it
// reaches its window only through WindowControl.

#include "app/connection_session.h"
#include "app/latency_check.h"
#include "app/session_context.h"
#include "app/settings_keeper.h"
#include "app/subscription_groups.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

class LoginStart;
class TerminationWatch;
class WindowControl;

class MainShellState : public QObject {
    Q_OBJECT
public:
    // The local time; tests inject their own.
    using Clock = SessionContext::Clock;

    static constexpr int kClockIntervalMs = 1000;
    // Leftovers of a crash are swept at start once they are this old; younger ones may
    // belong to another running copy of the client.
    static constexpr std::chrono::minutes kLeftoverAge{10};
    // How long an ending for the system waits for a connect or a check to wind down.
    static constexpr std::chrono::milliseconds kShutdownWait{3000};
    // How long closing the window waits for an import under way.
    static constexpr std::chrono::milliseconds kImportCloseWait{5000};

    explicit MainShellState(WindowControl* window, Clock clock = &QDateTime::currentDateTime,
                            QObject* parent = nullptr);
    ~MainShellState() override;

    AppSettings& settings() { return m_settings.settings(); }
    int pageIndex() const { return m_pageIndex; }
    void setPageIndex(int index);
    bool connected() const { return m_connection.connected(); }
    bool busy() const { return m_connection.busy(); }
    bool pinging() const { return m_latency.pinging(); }
    // The last connect failed, or the session's core ended by itself.
    bool failed() const { return m_connection.failed(); }
    std::optional<qint64> lastRttMs() const { return m_context.lastRttMs; }
    const QString& log() const { return m_context.log(); }
    std::optional<QDateTime> sessionStart() const { return m_connection.sessionStart(); }
    const QString& sessionClock() const { return m_connection.sessionClock(); }
    bool closing() const { return m_context.closing; }
    // The window is to close: set by the first close request, kept until it closes.
    bool closeRequested() const { return m_context.closeRequested; }
    // A change of the settings is only in memory: the last save failed or was refused.
    bool unsavedChanges() const { return m_settings.unsaved(); }
    // The proxy values saved for restoring, while the system proxy points at the core.
    const std::optional<ProxyState>& proxyBackup() const { return m_connection.proxyBackup(); }
    // The core of the current session, if one runs.
    QProcess* process() const { return m_connection.process(); }
    // The core in use as the settings page names it ("Xray core 25.2.21", or that none
    // was found); empty until it has been looked for.
    const QString& coreLine() const { return m_coreLine; }

    // Appends "[HH:MM] message\n" in local time and rebuilds the views. Beyond
    // SessionContext::kLogLineLimit lines, whole lines go from the front.
    void addLog(const QString& message) { m_context.addLog(message); }

    // The local time, as the controller's clock tells it.
    QDateTime now() const { return m_context.now(); }

    // One tick of the session clock; the timer calls it every second.
    void tick();

    // "HH:MM:SS" with hours padded to two digits and never wrapped.
    static QString formatSessionClock(qint64 elapsedSeconds)
    {
        return ConnectionSession::formatSessionClock(elapsedSeconds);
    }

    // Connects when idle, disconnects when connected; does nothing while busy or pinging.
    QCoro::Task<> togglePower() { return m_connection.togglePower(); }
    // The first problem of the settings as a message, or nothing.
    std::optional<QString> validate() const { return m_settings.validate(); }
    // settings.json, then the core's configuration. Failures go to the caller.
    QCoro::Task<> save() { return m_settings.save(); }
    // Keeps the window's place and size in the settings and saves them when they changed;
    // not before the settings have been read, so a file not yet loaded is never replaced.
    void rememberWindowGeometry(const QRect& geometry) { m_settings.rememberWindowGeometry(geometry); }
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
    void cancelPing() { m_latency.cancel(); }
    // Writes the configuration, lets the core test it and logs its verdict.
    QCoro::Task<> checkConfig();
    // Measures every usable server of the active group and reports the best.
    QCoro::Task<> checkPing() { return m_latency.run(); }

    // The settings page's operations. Each edits the settings, saves them and rebuilds the
    // views; a save that fails is said in the window and the change stays in memory.
    //
    // Imports the pasted text as a new subscription group and makes it the active one.
    // True once the servers are saved. One import runs at a time; its state is what the
    // settings page shows.
    QCoro::Task<bool> importServers(QString text) { return m_groups.importServers(std::move(text)); }
    bool importing() const { return m_groups.importing(); }
    // The failure or the summary of the last import, until the settings page is left.
    const std::optional<QString>& importError() const { return m_groups.importError(); }
    const std::optional<QString>& importSummary() const { return m_groups.importSummary(); }
    // Adds the domain as typed, cleaned as the configuration cleans it; returns why it was
    // not added (not a domain, already listed), or nothing. An empty text adds nothing and
    // says nothing.
    std::optional<QString> addDirectDomain(const QString& typed) { return m_settings.addDirectDomain(typed); }
    // Removes the first entry equal to the domain.
    void removeDirectDomain(const QString& domain) { m_settings.removeDirectDomain(domain); }
    void selectSubscriptionGroup(const QString& id) { m_groups.selectSubscriptionGroup(id); }
    // Fetches the group's servers again from the address it was made from, as an import
    // of that address does: the group keeps its id and whether it is the active one.
    QCoro::Task<bool> refreshSubscription(QString groupId)
    {
        return m_groups.refreshSubscription(std::move(groupId));
    }
    // Removes the group and its servers; when it was the active group, the fallback group
    // becomes active.
    void removeSubscriptionGroup(const QString& groupId) { m_groups.removeSubscriptionGroup(groupId); }

    // The client on the desktop. Each switch is saved at once, as a domain change is.
    //
    // Whether the desktop has a tray for the client's icon; told by the window. Without
    // one the close button closes, whatever the setting says.
    void setTrayAvailable(bool available) { m_trayAvailable = available; }
    bool trayAvailable() const { return m_trayAvailable; }
    void setCloseToTray(bool on) { m_settings.setSwitch(&AppSettings::closeToTray, on); }
    void setConnectAtStart(bool on) { m_settings.setSwitch(&AppSettings::connectAtStart, on); }
    void setRussianSitesDirect(bool on) { m_settings.setSwitch(&AppSettings::russianSitesDirect, on); }
    // Start at log-in, as the system's entry read when the settings page opened, or as
    // last set; a failure to change it is said in the window.
    bool loginStart() const { return m_loginStartOn; }
    void setLoginStart(bool on);
    // The entry that starts the client at log-in; tests give their own.
    void useLoginStart(LoginStart& entry);

    // How long the connect waits after starting the core; tests shorten it.
    void setSettleTime(std::chrono::milliseconds settleTime) { m_connection.setSettleTime(settleTime); }
    // How often the window looks for subscriptions due to be fetched; tests shorten it.
    void setRefreshCheckPeriod(std::chrono::milliseconds period) { m_groups.setRefreshCheckPeriod(period); }
    // How long after the core's start the tunnel check is tried again; tests shorten it.
    void setTunnelCheckWindow(std::chrono::milliseconds window) { m_connection.setTunnelCheckWindow(window); }

signals:
    // Rebuild the views.
    void changed();
    // Show a message in the window's transient notification bar.
    void notificationRequested(const QString& message);
    // Open the latency dialog over the window, following the holder.
    void latencyDialogRequested(std::shared_ptr<NodePingResultsHolder> results, const QString& title);
    // Show a message from the tray icon: the window is hidden.
    void trayMessageRequested(const QString& title, const QString& message);

private:
    QCoro::Task<> loadSettings();
    QCoro::Task<> recoverInterruptedSession();
    // Connects once, as the pill would, when the user asked for it and both the settings
    // and the repair of a crash's proxy change are done.
    void connectAtStartWhenReady();
    // The close button with "close to tray" on: the window hides, the session goes on.
    void hideToTray();
    // Looks for the core again and asks it for its version.
    QCoro::Task<> refreshCoreLine();

    WindowControl* m_window;
    SystemProxy& m_systemProxy;
    // Declared first: the parts keep it, so it goes last.
    SessionContext m_context;
    SettingsKeeper m_settings;
    ConnectionSession m_connection;
    LatencyCheck m_latency;
    SubscriptionGroups m_groups;

    int m_pageIndex = 0;
    QTimer m_clockTimer;
    bool m_shuttingDown = false;
    QString m_coreLine;
    LoginStart* m_loginStart;
    bool m_loginStartOn = false;
    bool m_trayAvailable = false;
    bool m_settingsLoaded = false;
    bool m_proxyRecovered = false;
    bool m_startConnectMade = false;
};
