#include "app/main_shell_state.h"

#include "app/config_check.h"
#include "app/session_texts.h"
#include "app/termination_watch.h"
#include "app/window_control.h"
#include "model/store.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/login_start.h"
#include "xray/xray_runtime.h"

#include <QPointer>

MainShellState::MainShellState(WindowControl* window, Clock clock, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_systemProxy(SystemProxy::forPlatform())
    , m_context(std::move(clock))
    , m_settings(m_context)
    , m_connection(m_context, m_settings, m_systemProxy, [this] { return m_latency.pinging(); })
    , m_latency(m_context, m_settings, [this] { return m_connection.busy(); })
    , m_groups(m_context, m_settings, [this] { return m_connection.busy(); })
    , m_loginStart(&LoginStart::forPlatform())
{
    connect(&m_context, &SessionContext::changed, this, &MainShellState::changed);
    connect(&m_context, &SessionContext::notificationRequested, this, &MainShellState::notificationRequested);
    connect(&m_latency, &LatencyCheck::dialogRequested, this, &MainShellState::latencyDialogRequested);
    // The window reaches the controller through onWindowClose(); from here on its close
    // request is intercepted.
    if (m_window)
        startDetached(m_window->setCloseInterception(true));
    // Whatever a crash left in the client's own folders goes before anything is written,
    // and a session core a crash left running goes before it can keep the proxy ports.
    Store::sweepLeftovers(kLeftoverAge);
    XrayRuntime::sweepLeftovers(kLeftoverAge);
    const bool leftoverCoreEnded = XrayRuntime::endLeftoverSessionCore();
    // A proxy change left behind by a crash is undone beside the settings load; neither
    // waits for the other, and nothing is reported about the recovery.
    startDetached(recoverInterruptedSession());
    startDetached(loadSettings());
    m_loginStartOn = m_loginStart->enabled();
    m_clockTimer.setInterval(kClockIntervalMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &MainShellState::tick);
    m_clockTimer.start();
    if (leftoverCoreEnded)
        addLog(SessionTexts::leftoverCoreEnded());
}

MainShellState::~MainShellState()
{
    m_clockTimer.stop();
    // The system proxy is deliberately left alone: only the close sequence restores it,
    // and a change left behind is undone at the next start.
    m_connection.terminateCore();
}

QCoro::Task<> MainShellState::loadSettings()
{
    QPointer<MainShellState> self(this);
    LoadedSettings loaded = co_await Store::loadDetailed();
    if (!self)
        co_return;
    const QString said = m_settings.adopt(std::move(loaded));
    emit changed();
    m_settingsLoaded = true;
    connectAtStartWhenReady();
    startDetached(refreshCoreLine());
    // Subscriptions whose interval has passed are brought up to date behind the window,
    // now and while it stays open.
    m_groups.warnIfActiveSubscriptionEnded();
    startDetached(m_groups.refreshDueSubscriptions());
    m_groups.startPeriodicRefresh();
    if (said.isEmpty())
        co_return;
    addLog(said);
    // The load may end before the window has bound itself to the controller: the message
    // waits for the event loop.
    QMetaObject::invokeMethod(
        this, [this, said] { emit notificationRequested(said); }, Qt::QueuedConnection);
}

QCoro::Task<> MainShellState::recoverInterruptedSession()
{
    QPointer<MainShellState> self(this);
    try {
        co_await m_systemProxy.recoverInterruptedSession();
    } catch (...) {
        // Nothing is reported; the connect below finds the proxy as the repair left it.
    }
    if (!self)
        co_return;
    m_proxyRecovered = true;
    connectAtStartWhenReady();
}

void MainShellState::connectAtStartWhenReady()
{
    if (m_startConnectMade || !m_settingsLoaded || !m_proxyRecovered || !settings().connectAtStart)
        return;
    m_startConnectMade = true;
    // A failure is told as any connect's: in the log and the window's message.
    startDetached(togglePower());
}

void MainShellState::useLoginStart(LoginStart& entry)
{
    m_loginStart = &entry;
    m_loginStartOn = entry.enabled();
    emit changed();
}

void MainShellState::setLoginStart(bool on)
{
    try {
        m_loginStart->setEnabled(on);
    } catch (const AppError& error) {
        emit notificationRequested(SessionTexts::loginStartNotChanged(error.message()));
    }
    // What is there now, whether the change went through or not.
    m_loginStartOn = m_loginStart->enabled();
    emit changed();
}

void MainShellState::setPageIndex(int index)
{
    m_pageIndex = index;
    // The entry may have been removed or added outside the client meanwhile.
    if (index != 0)
        m_loginStartOn = m_loginStart->enabled();
    if (index == 0)
        m_groups.forgetImportOutcome();
    emit changed();
    // The settings page names the core in use; the user may have installed one meanwhile.
    if (index != 0)
        startDetached(refreshCoreLine());
}

QCoro::Task<> MainShellState::refreshCoreLine()
{
    QPointer<MainShellState> self(this);
    QString line = SessionTexts::coreNotFound();
    try {
        CoreLocation core;
        try {
            core = XrayRuntime::locateCore(m_settings.settings());
        } catch (const StateError&) {
            throw;
        } catch (const AppError&) {
            // The core is there, but its runtime folder cannot be made (a read-only data
            // folder): the page still names the core rather than calling it missing.
            core = XrayRuntime::findCore(m_settings.settings());
        }
        line = SessionTexts::coreFound(co_await XrayRuntime::reportedVersion(core));
    } catch (const AppError&) {
    }
    if (!self || line == m_coreLine)
        co_return;
    m_coreLine = line;
    emit changed();
}

void MainShellState::tick()
{
    m_connection.tick();
}

QCoro::Task<> MainShellState::checkConfig()
{
    return ConfigCheck::run(m_context, m_settings);
}

// ---- Closing the window -----------------------------------------------------------------

void MainShellState::onWindowClose()
{
    if (m_context.closing || m_context.closeRequested)
        return;
    if (settings().closeToTray && m_trayAvailable && m_window) {
        hideToTray();
        return;
    }
    startDetached(closeWindowSafely());
}

void MainShellState::hideToTray()
{
    m_window->hideWindow();
    if (settings().trayHintShown)
        return;
    emit trayMessageRequested(SessionTexts::trayHintTitle(), SessionTexts::trayHintMessage());
    settings().trayHintShown = true;
    try {
        m_settings.saveSettingsFile(false);
    } catch (const AppError&) {
        // Kept in memory; the next save that succeeds writes it.
    }
}

QCoro::Task<> MainShellState::closeWindowSafely()
{
    if (m_context.closing || m_context.closeRequested)
        co_return;
    QPointer<MainShellState> self(this);
    // The request is kept: a latency check is stopped, a connect stops after the step it
    // is in, and the window closes once they have wound down.
    m_context.closeRequested = true;
    if (pinging())
        cancelPing();
    if (busy() && !connected())
        emit notificationRequested(SessionTexts::closingWhileConnecting());
    co_await waitUntil(
        this, [this] { return !busy() && !pinging(); }, std::chrono::milliseconds::max());
    // An import that is nearly done is let finish; a subscription that hangs does not
    // hold the window open.
    co_await waitUntil(
        this, [this] { return !importing(); }, kImportCloseWait);
    if (!self)
        co_return;
    m_context.closing = true;
    if (m_settings.unsaved()) {
        try {
            m_settings.saveSettingsFile();
        } catch (const AppError&) {
            // Said in the window; nothing more can be done now.
        }
    }
    if (connected())
        co_await togglePower();
    if (!self || !m_window)
        co_return;
    WindowControl* window = m_window;
    co_await window->setCloseInterception(false);
    co_await window->closeWindow();
}

QCoro::Task<> MainShellState::shutdown()
{
    if (m_shuttingDown)
        co_return;
    QPointer<MainShellState> self(this);
    m_shuttingDown = true;
    m_context.closeRequested = true;
    // The system gives a few seconds: everything the client started ends now, and what
    // was under way winds down on its own error paths (a connect restores what it set).
    cancelPing();
    m_connection.terminateCore();
    co_await waitUntil(
        this, [this] { return !busy() && !pinging(); }, kShutdownWait);
    if (!self)
        co_return;
    m_context.closing = true;
    co_await m_connection.endForShutdown();
    if (!self || !m_window)
        co_return;
    WindowControl* window = m_window;
    co_await window->setCloseInterception(false);
    co_await window->closeWindow();
}

void MainShellState::shutdownOn(TerminationWatch& watch)
{
    QPointer<TerminationWatch> heard(&watch);
    connect(&watch, &TerminationWatch::requested, this, [this, heard] {
        startDetached([](MainShellState* state, QPointer<TerminationWatch> told) -> QCoro::Task<> {
            try {
                co_await state->shutdown();
            } catch (...) {
            }
            if (told)
                told->finish();
        }(this, heard));
    });
}
