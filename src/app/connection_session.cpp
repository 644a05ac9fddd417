#include "app/connection_session.h"

#include "app/observed_core.h"
#include "app/session_context.h"
#include "app/session_texts.h"
#include "app/settings_keeper.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "xray/config_builder.h"
#include "xray/xray_runtime.h"

#include <QPointer>
#include <algorithm>

using SessionTexts::shortFailure;

ConnectionSession::ConnectionSession(SessionContext& context, SettingsKeeper& settings,
                                     SystemProxy& systemProxy, std::function<bool()> otherRun,
                                     QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_systemProxy(systemProxy)
    , m_otherRun(std::move(otherRun))
{
}

ConnectionSession::~ConnectionSession()
{
    // The system proxy is deliberately left alone: only the close sequence restores it,
    // and a change left behind is undone at the next start.
    terminateCore();
}

QProcess* ConnectionSession::process() const
{
    return m_process ? &m_process->core->process() : nullptr;
}

void ConnectionSession::tick()
{
    if (!m_sessionStart)
        return;
    m_sessionClock = formatSessionClock(m_sessionStart->secsTo(m_context.now()));
    emit m_context.changed();
}

QString ConnectionSession::formatSessionClock(qint64 elapsedSeconds)
{
    const qint64 seconds = std::max<qint64>(elapsedSeconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QCoro::Task<> ConnectionSession::togglePower()
{
    // Once the window is to close, only the close sequence itself may still disconnect.
    if (m_busy || m_otherRun() || (m_context.closeRequested && !m_context.closing))
        co_return;
    QPointer<ConnectionSession> self(this);
    m_busy = true;
    m_failed = false;
    emit m_context.changed();
    if (m_connected)
        co_await disconnectSession();
    else
        co_await connectSession();
    if (!self)
        co_return;
    m_busy = false;
    emit m_context.changed();
}

std::shared_ptr<ObservedCore> ConnectionSession::adoptCore(std::unique_ptr<QProcess> process)
{
    auto run = std::make_shared<ObservedCore>();
    // No QObject parent: the run alone owns the core, so that the session's own
    // destruction cannot delete it while a handler still holds the run.
    run->core.reset(new RunningCore(std::move(process)));
    std::weak_ptr<ObservedCore> weak = run;
    connect(run->core.get(), &RunningCore::line, this, [this, weak](const QString& line) {
        if (auto alive = weak.lock()) {
            if (const std::optional<QString> logged = alive->note(line))
                m_context.addLog(*logged);
        }
    });
    // The exit watcher holds the run until the exit has been handled.
    connect(run->core.get(), &RunningCore::exited, this, [this, run] {
        run->core->disconnect(this);
        startDetached(onCoreExited(run));
    });
    return run;
}

void ConnectionSession::terminateCore()
{
    const std::shared_ptr<ObservedCore> run = std::exchange(m_process, nullptr);
    if (!run)
        return;
    run->core->kill();
    XrayRuntime::forgetSessionCore();
}

QCoro::Task<> ConnectionSession::connectSession()
{
    QPointer<ConnectionSession> self(this);
    std::exception_ptr failure;
    try {
        if (const std::shared_ptr<ObservedCore> run = co_await startCore(); run && self)
            co_await bringUp(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;

    const QString text = errorText(failure);
    terminateCore();
    if (std::optional<ProxyState> saved = std::exchange(m_proxyBackup, std::nullopt)) {
        try {
            co_await m_systemProxy.restore(*saved);
        } catch (...) {
            // Ignored: the backup stays on disk and the next start repairs the proxy.
        }
    }
    if (!self)
        co_return;
    m_failed = true;
    m_context.addLog(SessionTexts::connectFailedLog(text));
    if (!m_context.closeRequested)
        emit m_context.notificationRequested(SessionTexts::connectFailed(shortFailure(failure)));
}

void ConnectionSession::stopIfClosing() const
{
    if (m_context.closeRequested)
        throw StateError(SessionTexts::connectStoppedByClose());
}

QCoro::Task<std::shared_ptr<ObservedCore>> ConnectionSession::startCore()
{
    QPointer<ConnectionSession> self(this);
    try {
        co_await m_settings.save();
    } catch (const SettingsNotSaved&) {
        // Already said; the run needs the configuration, which is written below.
    }
    if (!self)
        co_return {};
    stopIfClosing();
    if (const std::optional<QString> problem = m_settings.validate()) {
        m_context.addLog(*problem);
        emit m_context.notificationRequested(*problem);
        co_return {};
    }
    const QString configFile = co_await m_settings.writeConfiguration();
    if (!self)
        co_return {};
    // Said in Russian before the core refuses the configuration in its own words.
    if (const std::optional<QString> missing = m_settings.dataListProblem())
        throw StateError(*missing);
    AppSettings& settings = m_settings.settings();
    for (const QString& line : SessionTexts::leftOutLines(settings))
        m_context.addLog(line);
    QList<VlessProfile> nodes = ConfigBuilder::nodes(settings);
    m_context.addLog(SessionTexts::balancerChecks(nodes.size()));

    const XrayCheckResult check = co_await XrayRuntime::checkDesktop(settings, configFile);
    if (!self)
        co_return {};
    stopIfClosing();
    if (check.exitCode != 0)
        throw StateError((check.standardOutput + check.standardError).trimmed());
    // A core cannot take ports another program holds; it would end with a bind error in
    // its log, and the check would fail without saying why.
    const auto basePort = static_cast<quint16>(ConfigBuilder::defaultBasePort);
    if (const auto unavailable = XrayRuntime::unavailablePort({basePort, quint16(basePort + 1)})) {
        const bool socks = unavailable->port == basePort;
        throw StateError(unavailable->reserved ? SessionTexts::portReserved(unavailable->port, socks)
                                               : SessionTexts::portTaken(unavailable->port, socks));
    }

    std::unique_ptr<QProcess> started = co_await XrayRuntime::startDesktop(settings, configFile);
    if (!self)
        co_return {};
    QElapsedTimer coreStarted;
    coreStarted.start();
    const std::shared_ptr<ObservedCore> run = adoptCore(std::move(started));
    run->started = coreStarted;
    run->nodes = std::move(nodes);
    m_process = run;
    XrayRuntime::noteSessionCore(run->core->process().processId(), run->core->process().program());
    co_return run;
}

QCoro::Task<> ConnectionSession::bringUp(std::shared_ptr<ObservedCore> run)
{
    QPointer<ConnectionSession> self(this);
    co_await sleepPrecisely(m_settleTime);
    if (!self)
        co_return;
    stopIfClosing();
    if (const std::optional<CoreExit> exit = co_await run->core->exitWithin(kExitProbeTime)) {
        if (exit->crashed)
            throw StateError(SessionTexts::coreCrashedAtStart());
        throw StateError(SessionTexts::coreExitedAtStart(exit->code));
    }
    if (!self)
        co_return;

    const qint64 tunnelMs = co_await verifyTunnelPatiently(run, run->started);
    if (!self)
        co_return;
    stopIfClosing();
    // The node that carried the check works: the next start sends everything there until
    // the core has measured its nodes.
    run->core->readNow();
    if (run->checkNode && *run->checkNode < run->nodes.size())
        m_settings.rememberGoodNode(run->nodes[*run->checkNode]);
    m_context.lastRttMs = tunnelMs;
    emit m_context.changed();

    const bool changesSystemProxy = m_systemProxy.changesSystemSettings();
    if (changesSystemProxy) {
        ProxyState saved = co_await m_systemProxy.enable();
        if (!self)
            co_return;
        m_proxyBackup = std::move(saved);
    }
    if (co_await run->core->exitWithin(kExitProbeTime))
        throw StateError(SessionTexts::coreExitedWhileProxyChanged());
    if (!self)
        co_return;

    m_connected = true;
    m_sessionStart = m_context.now();
    emit m_context.changed();
    m_context.addLog(SessionTexts::connectedLine(run->nodes.size(), tunnelMs, m_systemProxy.facility()));
    // Without a system proxy to point at the core, the user is told how to reach it.
    if (!changesSystemProxy)
        emit m_context.notificationRequested(SessionTexts::systemProxyUnchanged(m_systemProxy.facility()));
}

QCoro::Task<qint64> ConnectionSession::verifyTunnelPatiently(std::shared_ptr<ObservedCore> run,
                                                             QElapsedTimer coreStarted)
{
    // Until the core's observatory has measured its nodes, the balancer sends everything to
    // one node, which may be dead; the check is tried again until the window closes, each
    // time bounded by what is left of it.
    QPointer<ConnectionSession> self(this);
    while (true) {
        const qint64 left = m_tunnelCheckWindow.count() - coreStarted.elapsed();
        const int maxTime = static_cast<int>(std::clamp<qint64>((left + 999) / 1000, kTunnelAttemptMinSeconds,
                                                                XrayRuntime::tunnelCheckMaxTimeSeconds));
        try {
            co_return co_await XrayRuntime::verifyTunnel(
                static_cast<quint16>(ConfigBuilder::defaultBasePort + 1), maxTime);
        } catch (const StateError&) {
            if (!self || coreStarted.elapsed() + kTunnelRetryPause.count() >= m_tunnelCheckWindow.count())
                throw;
        }
        co_await sleepPrecisely(kTunnelRetryPause);
        if (!self)
            throw StateError(SessionTexts::connectInterrupted());
        stopIfClosing();
        // A core that has ended will not answer a second time.
        if (const std::optional<CoreExit> exit = co_await run->core->exitWithin(kExitProbeTime))
            throw StateError(SessionTexts::coreExitedAtStart(exit->code));
    }
}

QCoro::Task<> ConnectionSession::disconnectSession()
{
    QPointer<ConnectionSession> self(this);
    std::exception_ptr failure;
    try {
        terminateCore();
        co_await restoreSavedProxy();
        if (!self)
            co_return;
        m_connected = false;
        m_sessionStart.reset();
        m_sessionClock = QStringLiteral("00:00:00");
        emit m_context.changed();
        m_context.addLog(SessionTexts::disconnected(m_systemProxy.changesSystemSettings()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        m_context.addLog(SessionTexts::disconnectFailedLog(errorText(failure)));
        emit m_context.notificationRequested(SessionTexts::disconnectFailed(shortFailure(failure)));
    }
}

QCoro::Task<> ConnectionSession::restoreSavedProxy()
{
    // The field is cleared before the wait, so that the watcher and a disconnect never
    // restore the same values twice.
    std::optional<ProxyState> saved = std::exchange(m_proxyBackup, std::nullopt);
    if (!saved)
        co_return;
    QPointer<ConnectionSession> self(this);
    try {
        co_await m_systemProxy.restore(*saved);
    } catch (...) {
        // The values are kept for the next attempt, so that success is reported only
        // once the proxy really is back.
        if (self && !m_proxyBackup)
            m_proxyBackup = std::move(saved);
        throw;
    }
}

QCoro::Task<> ConnectionSession::onCoreExited(std::shared_ptr<ObservedCore> run)
{
    if (m_process != run)
        co_return; // the run failed, the session was disconnected, or a newer core runs
    QPointer<ConnectionSession> self(this);
    m_process.reset();
    XrayRuntime::forgetSessionCore();
    try {
        co_await restoreSavedProxy();
    } catch (...) {
        // Nothing is logged and the session stays marked connected; the next toggle
        // tries the restore again.
        co_return;
    }
    if (!self)
        co_return;
    const bool wasConnected = m_connected;
    m_failed = m_failed || wasConnected;
    m_connected = false;
    m_sessionStart.reset();
    // The last time belonged to a tunnel that is gone.
    m_context.lastRttMs.reset();
    emit m_context.changed();
    const CoreExit exit = run->core->exit().value_or(CoreExit{.code = -1, .crashed = false});
    const QString ended = SessionTexts::coreEnded(exit.crashed, exit.code);
    m_context.addLog(ended);
    // During a connect the run's own failure says what happened.
    if (wasConnected)
        emit m_context.notificationRequested(
            SessionTexts::coreEndedNotice(ended, m_systemProxy.changesSystemSettings()));
}

QCoro::Task<> ConnectionSession::endForShutdown()
{
    QPointer<ConnectionSession> self(this);
    terminateCore();
    try {
        co_await restoreSavedProxy();
    } catch (...) {
        // The backup stays on disk; the next start repairs the proxy.
    }
    if (!self || !m_connected)
        co_return;
    m_connected = false;
    m_sessionStart.reset();
    emit m_context.changed();
    m_context.addLog(SessionTexts::disconnected(true));
}
