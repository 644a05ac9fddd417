#include "app/main_shell_state.h"

#include "app/core_output_lines.h"
#include "app/running_core.h"
#include "app/termination_watch.h"
#include "app/window_control.h"
#include "import/import_merge.h"
#include "import/subscription_import_result.h"
#include "import/vless_profile_import.h"
#include "model/core_acceptance.h"
#include "model/store.h"
#include "platform/cancellation.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/process_runner.h"
#include "platform/russian_plural.h"
#include "xray/config_builder.h"
#include "xray/node_ping_scanner.h"
#include "xray/xray_runtime.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

// One started core and what the session learns from it. The connect run and the session
// field share it; it goes when both let go, on the event loop, as a handler of the core's
// own signals may still be running.
struct MainShellState::CoreRun {
    std::unique_ptr<RunningCore, void (*)(RunningCore*)> core{nullptr,
                                                              [](RunningCore* c) { c->deleteLater(); }};
    // The servers of the configuration, in the order of their tags.
    QList<VlessProfile> nodes;
    // The node that carried the last request to the check address, as the core's access
    // log names it.
    std::optional<qsizetype> checkNode;
    // When each node last failed one of the core's own checks.
    QHash<qsizetype, QElapsedTimer> lastFailure;
};

namespace {

// Waits the given time on a precise timer: Qt's default coarse timers may fire up to 5 %
// late, which on the connect's settle time would add up to 120 ms to every connect.
QCoro::Task<> sleepPrecisely(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(&timer, &QTimer::timeout);
}

// settings.json could not be written (or must not be): the configuration may still be.
class SettingsNotSaved : public StateError {
public:
    using StateError::StateError;
};

// A failure as a short message shows it: the message without the kind's prefix, and of
// the core's words only the line that matters.
QString shortFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& error) {
        return CoreOutputLines::gist(error.message());
    } catch (...) {
    }
    return CoreOutputLines::gist(errorText(failure));
}

// Without a system proxy to point at the core, the user is told how to reach it.
const QString kPortsHint =
    QStringLiteral("Программы могут использовать HTTP 127.0.0.1:17809 или SOCKS 127.0.0.1:17808.");

// One log line per selected server that the written configuration leaves out.
QStringList leftOutLines(const AppSettings& settings)
{
    QStringList lines;
    for (const LeftOutNode& node : ConfigBuilder::leftOutNodes(settings))
        lines.append(QStringLiteral("Узел ") + node.name + QStringLiteral(" пропущен: ") + node.reason);
    return lines;
}

} // namespace

MainShellState::MainShellState(WindowControl* window, Clock clock, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_clock(std::move(clock))
    , m_systemProxy(SystemProxy::forPlatform())
{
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
    startDetached(m_systemProxy.recoverInterruptedSession());
    startDetached(loadSettings());
    m_clockTimer.setInterval(kClockIntervalMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &MainShellState::tick);
    m_clockTimer.start();
    if (leftoverCoreEnded)
        addLog(QStringLiteral("Завершён Xray, оставшийся от прошлого запуска."));
}

MainShellState::~MainShellState()
{
    m_clockTimer.stop();
    // The system proxy is deliberately left alone: only the close sequence restores it,
    // and a change left behind is undone at the next start.
    terminateCore();
}

QProcess* MainShellState::process() const
{
    return m_process ? &m_process->core->process() : nullptr;
}

QCoro::Task<> MainShellState::loadSettings()
{
    QPointer<MainShellState> self(this);
    LoadedSettings loaded = co_await Store::loadDetailed();
    if (!self)
        co_return;
    m_settings = std::move(loaded.settings);
    m_settingsLoaded = true;
    emit changed();
    startDetached(refreshCoreLine());
    // Subscriptions not fetched for a while are brought up to date, behind the window.
    startDetached(refreshStaleSubscriptions());
    QString said;
    if (loaded.unreadable) {
        m_settingsLocked = true;
        said = QStringLiteral("Не удалось прочитать файл настроек ") +
               QDir::toNativeSeparators(Store::settingsFile()) + QStringLiteral(" (") + loaded.readFailure +
               QStringLiteral("). Загружены настройки по умолчанию; изменения не будут сохранены, "
                              "чтобы не затереть этот файл.");
    } else if (loaded.damaged && loaded.copyFailure.isEmpty()) {
        said = QStringLiteral("Файл настроек повреждён: загружены настройки по умолчанию, "
                              "копия файла сохранена как settings.json.damaged.");
    } else if (loaded.damaged) {
        said = QStringLiteral("Файл настроек повреждён: загружены настройки по умолчанию, "
                              "копию файла сохранить не удалось: ") +
               loaded.copyFailure;
    }
    if (said.isEmpty())
        co_return;
    addLog(said);
    // The load may end before the window has bound itself to the controller: the message
    // waits for the event loop.
    QMetaObject::invokeMethod(
        this, [this, said] { emit notificationRequested(said); }, Qt::QueuedConnection);
}

void MainShellState::setPageIndex(int index)
{
    m_pageIndex = index;
    // What the settings page said about the last import goes with the page; an import
    // still running finishes its work and shows nothing.
    if (index == 0) {
        m_importError.reset();
        m_importSummary.reset();
        m_importUnseen = m_importing;
    }
    emit changed();
    // The settings page names the core in use; the user may have installed one meanwhile.
    if (index != 0)
        startDetached(refreshCoreLine());
}

QCoro::Task<> MainShellState::refreshCoreLine()
{
    QPointer<MainShellState> self(this);
    QString line = QStringLiteral("Xray core не найден");
    try {
        const QString version = co_await XrayRuntime::reportedVersion(XrayRuntime::locateCore(m_settings));
        line = QStringLiteral("Xray core ") +
               (version.isEmpty() ? QStringLiteral("(версия неизвестна)") : version);
    } catch (const AppError&) {
    }
    if (!self || line == m_coreLine)
        co_return;
    m_coreLine = line;
    emit changed();
}

void MainShellState::addLog(const QString& message)
{
    m_log +=
        u'[' + m_clock().time().toString(QStringLiteral("HH:mm")) + QStringLiteral("] ") + message + u'\n';
    m_logLines += message.count(u'\n') + 1;
    if (m_logLines > kLogLineLimit) {
        // Dropping from the front moves where the text starts rather than the text.
        qsizetype cut = 0;
        for (qsizetype excess = m_logLines - kLogLineLimit; excess > 0; --excess)
            cut = m_log.indexOf(u'\n', cut) + 1;
        m_log.remove(0, cut);
        m_logLines = kLogLineLimit;
    }
    emit changed();
}

void MainShellState::tick()
{
    if (!m_sessionStart)
        return;
    m_sessionClock = formatSessionClock(m_sessionStart->secsTo(m_clock()));
    emit changed();
}

QString MainShellState::formatSessionClock(qint64 elapsedSeconds)
{
    const qint64 seconds = std::max<qint64>(elapsedSeconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// ---- Validation and saving -------------------------------------------------------------

std::optional<QString> MainShellState::validate() const
{
    const QString& customCore = m_settings.xrayPath;
    if (!customCore.trimmed().isEmpty() && !QFileInfo(customCore).isFile())
        return XrayRuntime::missingCustomCoreMessage();

    QList<VlessProfile> candidates;
    for (const VlessProfile& p : m_settings.selectedProfiles()) {
        if (!p.server.trimmed().isEmpty() || !p.uuid.trimmed().isEmpty())
            candidates.append(p);
    }
    if (candidates.isEmpty())
        return QStringLiteral("Добавь ссылку VLESS Reality в подключении.");

    for (const VlessProfile& p : candidates) {
        if (p.server.trimmed().isEmpty() || p.port < 1 || p.port > 65535)
            return QStringLiteral("Профиль ") + p.name +
                   QStringLiteral(" содержит некорректный сервер или порт.");
        if (p.uuid.trimmed().isEmpty())
            return QStringLiteral("В профиле ") + p.name + QStringLiteral(" не указан UUID.");
        if (p.network != u"tcp" && p.network != u"xhttp")
            return QStringLiteral("Сеть/защита профиля ") + p.name + QStringLiteral(" не поддерживается.");
        if (p.network == u"xhttp" && p.security() == u"none")
            return QStringLiteral("Сеть/защита профиля ") + p.name + QStringLiteral(" не поддерживается.");
        if (p.realityEnabled && p.publicKey.trimmed().isEmpty())
            return QStringLiteral("Для Reality в профиле ") + p.name + QStringLiteral(" нужен Public key.");
    }
    // A server the core would refuse is left out of the configuration; a group left with
    // none cannot connect. An empty short id is valid.
    const auto refused = [](const VlessProfile& p) { return CoreAcceptance::refusal(p).has_value(); };
    if (std::all_of(candidates.cbegin(), candidates.cend(), refused))
        return QStringLiteral("Xray не примет ни одного узла выбранной подписки. Профиль ") +
               candidates.first().name + QStringLiteral(": ") + *CoreAcceptance::refusal(candidates.first());
    // Without a core nothing can run, and no server should look unreachable for it.
    return XrayRuntime::coreProblem(m_settings);
}

QCoro::Task<> MainShellState::save()
{
    saveSettingsFile();
    co_await ConfigBuilder::write(m_settings);
}

void MainShellState::saveSettingsFile(bool tell)
{
    QString reason;
    if (m_settingsLocked) {
        reason = QStringLiteral("файл ") + QDir::toNativeSeparators(Store::settingsFile()) +
                 QStringLiteral(" не удалось прочитать при запуске, и он не будет перезаписан.");
    } else {
        try {
            Store::saveNow(m_settings);
            m_unsaved = false;
            return;
        } catch (const AppError& error) {
            reason = error.message() + u'.';
        }
    }
    // Nothing is lost yet: the settings stay as they are in memory, and the next save
    // that succeeds writes them.
    m_unsaved = true;
    const QString message = QStringLiteral("Настройки не сохранены: ") + reason;
    if (tell)
        emit notificationRequested(message);
    throw SettingsNotSaved(message);
}

void MainShellState::rememberWindowGeometry(const QRect& geometry)
{
    if (!m_settingsLoaded || m_settings.windowGeometry == geometry)
        return;
    m_settings.windowGeometry = geometry;
    // Only the place changed: settings.json alone is written, and a failure waits quietly
    // for the next save.
    try {
        saveSettingsFile(false);
    } catch (const AppError&) {
    }
}

// ---- Connect and disconnect -------------------------------------------------------------

QCoro::Task<> MainShellState::togglePower()
{
    // Once the window is to close, only the close sequence itself may still disconnect.
    if (m_busy || m_pinging || (m_closeRequested && !m_closing))
        co_return;
    QPointer<MainShellState> self(this);
    m_busy = true;
    emit changed();
    if (m_connected)
        co_await disconnectSession();
    else
        co_await connectSession();
    if (!self)
        co_return;
    m_busy = false;
    emit changed();
}

std::shared_ptr<MainShellState::CoreRun> MainShellState::adoptCore(std::unique_ptr<QProcess> process)
{
    auto run = std::make_shared<CoreRun>();
    // No QObject parent: the run alone owns the core, so that the controller's own
    // destruction cannot delete it while a handler still holds the run.
    run->core.reset(new RunningCore(std::move(process)));
    std::weak_ptr<CoreRun> weak = run;
    connect(run->core.get(), &RunningCore::line, this, [this, weak](const QString& line) {
        if (auto alive = weak.lock())
            onCoreLine(*alive, line);
    });
    // The exit watcher holds the run until the exit has been handled.
    connect(run->core.get(), &RunningCore::exited, this, [this, run] {
        run->core->disconnect(this);
        startDetached(onCoreExited(run));
    });
    return run;
}

void MainShellState::onCoreLine(CoreRun& run, const QString& line)
{
    // The core's own check of a node failed: said once when the node starts failing, and
    // again only after it has been quiet for a while, rather than at every probe.
    static const QRegularExpression observatoryFailure(
        QStringLiteral("error ping \\S+ with (node-\\d+):?\\s*(.*)$"));
    if (const QRegularExpressionMatch failure = observatoryFailure.match(line); failure.hasMatch()) {
        const std::optional<qsizetype> index = ConfigBuilder::nodeIndex(failure.capturedView(1));
        if (index) {
            const bool known = run.lastFailure.contains(*index);
            QElapsedTimer& last = run.lastFailure[*index];
            const bool sayIt = !known || last.elapsed() > kObservatoryQuiet.count();
            last.start();
            if (sayIt) {
                const QString name = *index < run.nodes.size() ? run.nodes[*index].name : failure.captured(1);
                addLog(QStringLiteral("Узел ") + name + QStringLiteral(" не прошёл проверку ядра: ") +
                       CoreOutputLines::gist(failure.captured(2), 120));
            }
            return;
        }
    }
    // The access log names the node of each request; the check address's tells which node
    // carried the tunnel check.
    static const QRegularExpression accepted(
        QStringLiteral("accepted tcp:([^\\s:]+):443 \\[[^\\]]*?(?:->|>>)\\s*(node-\\d+)\\]"));
    static const QString checkHost = QUrl(ConfigBuilder::connectivityCheckUrl).host();
    if (const QRegularExpressionMatch request = accepted.match(line);
        request.hasMatch() && request.capturedView(1) == checkHost)
        run.checkNode = ConfigBuilder::nodeIndex(request.capturedView(2));
    addLog(line);
}

void MainShellState::rememberGoodNode(const VlessProfile& node)
{
    if (node.dedupeKey() == m_settings.goodNodeKey)
        return;
    m_settings.rememberGoodNode(node);
    try {
        saveSettingsFile(false);
    } catch (const AppError&) {
        // Kept in memory; the next save that succeeds writes it.
    }
}

void MainShellState::terminateCore()
{
    const std::shared_ptr<CoreRun> run = std::exchange(m_process, nullptr);
    if (!run)
        return;
    run->core->kill();
    XrayRuntime::forgetSessionCore();
}

QCoro::Task<> MainShellState::connectSession()
{
    QPointer<MainShellState> self(this);
    std::exception_ptr failure;
    try {
        co_await connectSteps();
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
    addLog(QStringLiteral("Ошибка запуска: ") + text);
    if (!m_closeRequested)
        emit notificationRequested(QStringLiteral("Не удалось подключиться: ") + shortFailure(failure));
}

void MainShellState::stopIfClosing() const
{
    if (m_closeRequested)
        throw StateError(QStringLiteral("Подключение прервано: окно закрывается."));
}

QCoro::Task<> MainShellState::connectSteps()
{
    QPointer<MainShellState> self(this);
    try {
        co_await save();
    } catch (const SettingsNotSaved&) {
        // Already said; the run needs the configuration, which is written below.
    }
    if (!self)
        co_return;
    stopIfClosing();
    if (const std::optional<QString> problem = validate()) {
        addLog(*problem);
        emit notificationRequested(*problem);
        co_return;
    }
    const QString configFile = co_await ConfigBuilder::write(m_settings);
    if (!self)
        co_return;
    for (const QString& line : leftOutLines(m_settings))
        addLog(line);
    QList<VlessProfile> nodes = ConfigBuilder::nodes(m_settings);
    const qsizetype usableNodeCount = nodes.size();
    addLog(QStringLiteral("Автовыбор по реальному ping: Xray проверяет ") +
           RussianPlural::nodes(usableNodeCount) + u'.');

    const XrayCheckResult check = co_await XrayRuntime::checkDesktop(m_settings, configFile);
    if (!self)
        co_return;
    stopIfClosing();
    if (check.exitCode != 0)
        throw StateError((check.standardOutput + check.standardError).trimmed());
    // A core cannot take ports another program holds; it would end with a bind error in
    // its log, and the check would fail without saying why.
    const auto basePort = static_cast<quint16>(ConfigBuilder::defaultBasePort);
    if (const std::optional<quint16> taken = XrayRuntime::takenPort({basePort, quint16(basePort + 1)}))
        throw StateError(QStringLiteral("Порт 127.0.0.1:%1 (%2) занят другой программой. Закрой её или "
                                        "освободи порт и подключись снова.")
                             .arg(*taken)
                             .arg(*taken == basePort ? QStringLiteral("SOCKS") : QStringLiteral("HTTP")));

    std::unique_ptr<QProcess> started = co_await XrayRuntime::startDesktop(m_settings, configFile);
    if (!self)
        co_return;
    QElapsedTimer coreStarted;
    coreStarted.start();
    const std::shared_ptr<CoreRun> run = adoptCore(std::move(started));
    run->nodes = std::move(nodes);
    m_process = run;
    XrayRuntime::noteSessionCore(run->core->process().processId(), run->core->process().program());

    co_await sleepPrecisely(m_settleTime);
    if (!self)
        co_return;
    stopIfClosing();
    if (const std::optional<CoreExit> exit = co_await run->core->exitWithin(kExitProbeTime)) {
        if (exit->crashed)
            throw StateError(QStringLiteral("Xray неожиданно остановился сразу после запуска."));
        throw StateError(QStringLiteral("Xray завершился сразу после запуска (код %1).").arg(exit->code));
    }
    if (!self)
        co_return;

    const qint64 tunnelMs = co_await verifyTunnelPatiently(run, coreStarted);
    if (!self)
        co_return;
    stopIfClosing();
    // The node that carried the check works: the next start sends everything there until
    // the core has measured its nodes.
    run->core->readNow();
    if (run->checkNode && *run->checkNode < run->nodes.size())
        rememberGoodNode(run->nodes[*run->checkNode]);
    m_lastRttMs = tunnelMs;
    emit changed();

    const bool changesSystemProxy = m_systemProxy.changesSystemSettings();
    if (changesSystemProxy) {
        ProxyState saved = co_await m_systemProxy.enable();
        if (!self)
            co_return;
        m_proxyBackup = std::move(saved);
    }
    if (co_await run->core->exitWithin(kExitProbeTime))
        throw StateError(QStringLiteral("Xray завершился во время включения системного proxy."));
    if (!self)
        co_return;

    m_connected = true;
    m_sessionStart = m_clock();
    emit changed();
    const QString connected = QStringLiteral("Xray подключён через auto leastPing (") +
                              RussianPlural::nodes(usableNodeCount) +
                              QStringLiteral("); HTTPS RTT %1 мс.").arg(tunnelMs);
    if (changesSystemProxy) {
        addLog(connected + QStringLiteral(" Системный proxy включён."));
        co_return;
    }
    addLog(connected + QStringLiteral(" Системный proxy не изменён: на этой системе нет его настроек. ") +
           kPortsHint);
    emit notificationRequested(QStringLiteral("Системный proxy не изменён. ") + kPortsHint);
}

QCoro::Task<qint64> MainShellState::verifyTunnelPatiently(std::shared_ptr<CoreRun> run,
                                                          QElapsedTimer coreStarted)
{
    // Until the core's observatory has measured its nodes, the balancer sends everything to
    // one node, which may be dead; the check is tried again until the window closes, each
    // time bounded by what is left of it.
    QPointer<MainShellState> self(this);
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
            throw StateError(QStringLiteral("Подключение прервано."));
        stopIfClosing();
        // A core that has ended will not answer a second time.
        if (const std::optional<CoreExit> exit = co_await run->core->exitWithin(kExitProbeTime))
            throw StateError(QStringLiteral("Xray завершился сразу после запуска (код %1).").arg(exit->code));
    }
}

QCoro::Task<> MainShellState::disconnectSession()
{
    QPointer<MainShellState> self(this);
    std::exception_ptr failure;
    try {
        terminateCore();
        co_await restoreSavedProxy();
        if (!self)
            co_return;
        m_connected = false;
        m_sessionStart.reset();
        m_sessionClock = QStringLiteral("00:00:00");
        emit changed();
        if (m_systemProxy.changesSystemSettings())
            addLog(QStringLiteral("Xray остановлен, системный proxy восстановлен."));
        else
            addLog(QStringLiteral("Xray остановлен."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        addLog(QStringLiteral("Ошибка остановки: ") + errorText(failure));
        emit notificationRequested(QStringLiteral("Не удалось отключиться: ") + shortFailure(failure));
    }
}

QCoro::Task<> MainShellState::restoreSavedProxy()
{
    // The field is cleared before the wait, so that the watcher and a disconnect never
    // restore the same values twice.
    std::optional<ProxyState> saved = std::exchange(m_proxyBackup, std::nullopt);
    if (!saved)
        co_return;
    QPointer<MainShellState> self(this);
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

QCoro::Task<> MainShellState::onCoreExited(std::shared_ptr<CoreRun> run)
{
    if (m_process != run)
        co_return; // the run failed, the session was disconnected, or a newer core runs
    QPointer<MainShellState> self(this);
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
    m_connected = false;
    m_sessionStart.reset();
    // The last time belonged to a tunnel that is gone.
    m_lastRttMs.reset();
    emit changed();
    const CoreExit exit = run->core->exit().value_or(CoreExit{.code = -1, .crashed = false});
    const QString ended = exit.crashed ? QStringLiteral("Xray неожиданно остановился.")
                                       : QStringLiteral("Xray завершился с кодом %1.").arg(exit.code);
    addLog(ended);
    // During a connect the run's own failure says what happened.
    if (wasConnected)
        emit notificationRequested(ended + (m_systemProxy.changesSystemSettings()
                                                ? QStringLiteral(" Системный proxy восстановлен.")
                                                : QStringLiteral(" Соединение разорвано.")));
}

// ---- Closing the window -----------------------------------------------------------------

void MainShellState::onWindowClose()
{
    if (!m_closing && !m_closeRequested)
        startDetached(closeWindowSafely());
}

QCoro::Task<> MainShellState::closeWindowSafely()
{
    if (m_closing || m_closeRequested)
        co_return;
    QPointer<MainShellState> self(this);
    // The request is kept: a latency check is stopped, a connect stops after the step it
    // is in, and the window closes once they have wound down.
    m_closeRequested = true;
    if (m_pinging)
        cancelPing();
    if (m_busy && !m_connected)
        emit notificationRequested(
            QStringLiteral("Подключение прерывается, окно закроется через мгновение."));
    co_await waitUntil([this] { return !m_busy && !m_pinging; }, std::chrono::milliseconds::max());
    // An import that is nearly done is let finish; a subscription that hangs does not
    // hold the window open.
    co_await waitUntil([this] { return !m_importing; }, kImportCloseWait);
    if (!self)
        co_return;
    m_closing = true;
    if (m_unsaved) {
        try {
            saveSettingsFile();
        } catch (const AppError&) {
            // Said in the window; nothing more can be done now.
        }
    }
    if (m_connected)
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
    m_closeRequested = true;
    // The system gives a few seconds: everything the client started ends now, and what
    // was under way winds down on its own error paths (a connect restores what it set).
    cancelPing();
    terminateCore();
    co_await waitUntil([this] { return !m_busy && !m_pinging; }, kShutdownWait);
    if (!self)
        co_return;
    m_closing = true;
    terminateCore();
    try {
        co_await restoreSavedProxy();
    } catch (...) {
        // The backup stays on disk; the next start repairs the proxy.
    }
    if (!self)
        co_return;
    if (m_connected) {
        m_connected = false;
        m_sessionStart.reset();
        emit changed();
        addLog(QStringLiteral("Xray остановлен, системный proxy восстановлен."));
    }
    if (!m_window)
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

QCoro::Task<> MainShellState::waitUntil(std::function<bool()> done, std::chrono::milliseconds timeout)
{
    QPointer<MainShellState> self(this);
    const QDeadlineTimer deadline = timeout == std::chrono::milliseconds::max()
                                        ? QDeadlineTimer(QDeadlineTimer::Forever)
                                        : QDeadlineTimer(timeout);
    // Looked at in short steps: the flags change inside the runs, with no signal of their
    // own, and this waits only while the window closes.
    while (self && !done() && !deadline.hasExpired())
        co_await sleepPrecisely(kSettlePoll);
}

void MainShellState::cancelPing()
{
    if (m_pingCancellation)
        m_pingCancellation->request();
}

// ---- The two checks ---------------------------------------------------------------------

QCoro::Task<> MainShellState::checkConfig()
{
    QPointer<MainShellState> self(this);
    try {
        co_await save();
    } catch (const SettingsNotSaved&) {
        // Already said; the check needs the configuration, which is written below.
    } catch (...) {
        // The configuration could not be written: its own write below says why.
    }
    if (!self)
        co_return;
    if (const std::optional<QString> problem = validate()) {
        addLog(*problem);
        emit notificationRequested(*problem);
        co_return;
    }
    QString configFile;
    try {
        configFile = co_await ConfigBuilder::write(m_settings);
    } catch (...) {
        if (self)
            emit notificationRequested(QStringLiteral("Ошибка проверки: ") +
                                       shortFailure(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    for (const QString& line : leftOutLines(m_settings))
        addLog(line);
    std::exception_ptr failure;
    XrayCheckResult check;
    try {
        check = co_await XrayRuntime::checkDesktop(m_settings, configFile);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        addLog(QStringLiteral("Ошибка проверки: ") + errorText(failure));
        emit notificationRequested(QStringLiteral("Ошибка проверки: ") + shortFailure(failure));
        co_return;
    }
    // The core's own words are the verdict in the log; the window says it in short.
    const QString verdict = (check.standardOutput + check.standardError).trimmed();
    addLog(verdict.isEmpty() ? QStringLiteral("Xray принял конфигурацию.") : verdict);
    if (check.exitCode == 0)
        emit notificationRequested(QStringLiteral("Xray принял конфигурацию."));
    else
        emit notificationRequested(QStringLiteral("Xray отклонил конфигурацию: ") +
                                   (verdict.isEmpty() ? QStringLiteral("код %1").arg(check.exitCode)
                                                      : CoreOutputLines::gist(verdict)));
}

QCoro::Task<> MainShellState::checkPing()
{
    if (m_busy || m_pinging || m_closeRequested)
        co_return;
    QPointer<MainShellState> self(this);
    m_pinging = true;
    emit changed();

    const QList<VlessProfile> usable = m_settings.usableSelectedProfiles();
    auto results = std::make_shared<NodePingResultsHolder>(NodePingResultsHolder::checking(usable));

    std::exception_ptr failure;
    try {
        if (const std::optional<QString> problem = validate())
            throw StateError(*problem);
        addLog(QStringLiteral("HTTPS RTT: проверка ") +
               RussianPlural::count(usable.size(), QStringLiteral("узла"), QStringLiteral("узлов"),
                                    QStringLiteral("узлов")) +
               QStringLiteral(", максимум 3 процесса."));

        // The probes read the settings as they are now; later edits do not reach them.
        const AppSettings settings = m_settings;
        auto cancellation = std::make_shared<Cancellation>();
        m_pingCancellation = cancellation;
        auto scan = NodePingScanner::scan(
            usable,
            [settings, cancellation](const VlessProfile& profile, qsizetype) {
                return XrayRuntime::probeNode(settings, profile, {}, cancellation);
            },
            [results](QList<NodePingResult> list) { results->set(std::move(list)); }, cancellation);
        emit latencyDialogRequested(results, activeGroupLabel(m_settings));
        const QList<NodePingResult> ranked = co_await std::move(scan);

        std::optional<NodePingResult> best;
        for (const NodePingResult& r : ranked) {
            if (r.latency) {
                best = r;
                break;
            }
        }
        if (self && best) {
            m_lastRttMs = best->latency;
            rememberGoodNode(best->profile);
            emit changed();
            addLog(QStringLiteral("Лучший HTTPS RTT: %1 мс · %2.")
                       .arg(*best->latency)
                       .arg(best->profile.server));
        } else if (self && cancellation->requested()) {
            // A stopped check says nothing about the nodes it did not reach.
            addLog(QStringLiteral("HTTPS RTT: проверка остановлена."));
        } else if (self) {
            m_lastRttMs.reset();
            emit changed();
            addLog(QStringLiteral("HTTPS RTT: узлы выбранной подписки недоступны."));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        const QString text = errorText(failure);
        emit notificationRequested(QStringLiteral("Не удалось проверить соединение: ") + text);
        addLog(QStringLiteral("Ping не прошёл: ") + text);
    }
    results->release();
    if (self) {
        m_pingCancellation.reset();
        m_pinging = false;
        emit changed();
    }
}

// ---- The settings page's operations -----------------------------------------------------

QCoro::Task<bool> MainShellState::importServers(QString text)
{
    if (m_importing || m_closeRequested)
        co_return false;
    QPointer<MainShellState> self(this);
    m_importing = true;
    m_importUnseen = false;
    m_importError.reset();
    m_importSummary.reset();
    emit changed();

    std::optional<QString> summary;
    std::exception_ptr failure;
    try {
        summary = co_await fetchServers(text, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (!m_importUnseen) {
        m_importSummary = summary;
        if (failure)
            m_importError = importErrorText(failure, text);
    }
    m_importing = false;
    emit changed();
    co_return summary.has_value();
}

QCoro::Task<QString> MainShellState::fetchServers(QString text, bool waitForSession)
{
    QPointer<MainShellState> self(this);
    const SubscriptionImportResult result = co_await VlessProfileImport::importDetailed(text);
    if (!self)
        throw StateError(QStringLiteral("Импорт прерван."));
    // A refresh in the background leaves a connect alone: the servers change once it is
    // over (a session that runs keeps its core, and uses them at the next connect).
    if (waitForSession)
        co_await waitUntil([this] { return !m_busy; }, std::chrono::milliseconds::max());
    if (!self)
        throw StateError(QStringLiteral("Импорт прерван."));

    // A subscription address that a group already has refreshes that group; any other
    // import makes a new group, which becomes the active one.
    const QString address = text.trimmed();
    // To the second, as settings.json keeps it.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(m_clock().toSecsSinceEpoch(), Qt::UTC);
    QString summary;
    const SubscriptionSource* known = result.downloaded ? m_settings.sourceForAddress(address) : nullptr;
    if (known &&
        std::any_of(m_settings.profiles.cbegin(), m_settings.profiles.cend(),
                    [&](const VlessProfile& p) { return p.subscriptionGroupId == known->groupId; })) {
        const QString groupId = known->groupId;
        const RefreshedGroup refreshed = applyRefresh(m_settings, result, groupId);
        m_settings.noteSource(groupId, address, now);
        summary = refreshSummaryText(refreshed, result.skipped);
    } else {
        const QString groupId = newSubscriptionId();
        const qsizetype added = applyImport(m_settings, result, groupId);
        if (result.downloaded)
            m_settings.noteSource(groupId, address, now);
        summary = importSummaryText(added, result.skipped);
    }
    emit changed();
    // The caller says why a save failed: no second message in the bar.
    saveSettingsFile(false);
    co_await ConfigBuilder::write(m_settings);
    co_return summary;
}

QCoro::Task<bool> MainShellState::refreshSubscription(QString groupId)
{
    const SubscriptionSource* source = m_settings.sourceOf(groupId);
    if (!source)
        co_return false;
    co_return co_await importServers(source->address);
}

void MainShellState::removeSubscriptionGroup(const QString& groupId)
{
    if (groupId.isEmpty())
        return;
    m_settings.removeGroup(groupId);
    emit changed();
    saveChange();
}

QCoro::Task<> MainShellState::refreshStaleSubscriptions()
{
    QPointer<MainShellState> self(this);
    // Noted now: sources that are refreshed or removed meanwhile are looked up again.
    QStringList stale;
    const QDateTime now = m_clock().toUTC();
    for (const SubscriptionSource& source : std::as_const(m_settings.subscriptionSources)) {
        if (!source.refreshedAt.isValid() || source.refreshedAt.secsTo(now) > kSubscriptionRefreshAge.count())
            stale.append(source.groupId);
    }
    // One at a time, each when no connect and no other import runs.
    for (const QString& groupId : std::as_const(stale)) {
        co_await waitUntil([this] { return !m_busy && !m_importing; }, std::chrono::milliseconds::max());
        if (!self || m_closeRequested)
            co_return;
        const SubscriptionSource* source = m_settings.sourceOf(groupId);
        if (!source)
            continue;
        const QString address = source->address;
        // The group's label as the picker shows it; never the address itself.
        QString label = VlessProfileImport::safeSource(address);
        for (const VlessProfile& group : m_settings.subscriptionGroups()) {
            if (group.subscriptionGroupId == groupId && !group.source.trimmed().isEmpty())
                label = group.source.trimmed();
        }
        m_importing = true;
        emit changed();
        QString said;
        try {
            said = co_await fetchServers(address, true);
        } catch (...) {
            said = QStringLiteral("не удалось: ") + importErrorText(std::current_exception(), address);
        }
        if (!self)
            co_return;
        m_importing = false;
        emit changed();
        addLog(QStringLiteral("Обновление подписки ") + label + QStringLiteral(": ") + said);
    }
}

std::optional<QString> MainShellState::addDirectDomain(const QString& typed)
{
    const QString domain = ConfigBuilder::normalizeDomain(typed);
    if (!ConfigBuilder::validateDomain(domain)) {
        // An empty field has nothing to explain.
        if (typed.trimmed().isEmpty())
            return std::nullopt;
        return QStringLiteral("Это не домен. Введи имя вида example.com.");
    }
    if (m_settings.directDomains.contains(domain))
        return QStringLiteral("Домен ") + domain + QStringLiteral(" уже в списке.");
    m_settings.directDomains.append(domain);
    emit changed();
    saveChange();
    return std::nullopt;
}

void MainShellState::removeDirectDomain(const QString& domain)
{
    if (!m_settings.directDomains.removeOne(domain))
        return;
    emit changed();
    saveChange();
}

void MainShellState::selectSubscriptionGroup(const QString& id)
{
    if (id.isEmpty())
        return;
    m_settings.selectSubscription(id);
    emit changed();
    saveChange();
}

void MainShellState::saveChange()
{
    startDetached(save());
}
