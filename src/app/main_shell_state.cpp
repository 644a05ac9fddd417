#include "app/main_shell_state.h"

#include "app/core_output_lines.h"
#include "app/window_control.h"
#include "model/store.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/process_runner.h"
#include "xray/config_builder.h"
#include "xray/node_ping_scanner.h"
#include "xray/xray_runtime.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>

// One started core: the process, its two line readers and, once it has ended, its exit
// code. The connect run and the session field share it; the object goes when both let go.
struct MainShellState::CoreRun {
    std::unique_ptr<QProcess, void (*)(QProcess*)> process{nullptr, [](QProcess* p) { p->deleteLater(); }};
    CoreOutputLines standardOutput;
    CoreOutputLines standardError;
    std::optional<CoreExit> exit;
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

// Without a system proxy to point at the core, the user is told how to reach it.
const QString kPortsHint =
    QStringLiteral("Программы могут использовать HTTP 127.0.0.1:17809 или SOCKS 127.0.0.1:17808.");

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
    // Whatever a crash left in the client's own folders goes before anything is written.
    Store::sweepLeftovers(kLeftoverAge);
    XrayRuntime::sweepLeftovers(kLeftoverAge);
    // A proxy change left behind by a crash is undone beside the settings load; neither
    // waits for the other, and nothing is reported about the recovery.
    startDetached(m_systemProxy.recoverInterruptedSession());
    startDetached(loadSettings());
    m_clockTimer.setInterval(kClockIntervalMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &MainShellState::tick);
    m_clockTimer.start();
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
    return m_process ? m_process->process.get() : nullptr;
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
    if (loaded.damaged && loaded.copyFailure.isEmpty())
        addLog(QStringLiteral("Файл настроек повреждён: загружены настройки по умолчанию, "
                              "копия файла сохранена как settings.json.damaged."));
    else if (loaded.damaged)
        addLog(QStringLiteral("Файл настроек повреждён: загружены настройки по умолчанию, "
                              "копию файла сохранить не удалось: ") +
               loaded.copyFailure);
}

void MainShellState::setPageIndex(int index)
{
    m_pageIndex = index;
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
        return QStringLiteral(
            "Указанный xray.exe не найден. Очисти путь, чтобы использовать встроенный Xray.");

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
        if (p.realityEnabled && p.shortId.trimmed().isEmpty())
            return QStringLiteral("Для Reality в профиле ") + p.name + QStringLiteral(" нужен Short ID.");
    }
    return std::nullopt;
}

QCoro::Task<> MainShellState::save()
{
    co_await Store::save(m_settings);
    co_await ConfigBuilder::write(m_settings);
}

void MainShellState::rememberWindowGeometry(const QRect& geometry)
{
    if (!m_settingsLoaded || m_settings.windowGeometry == geometry)
        return;
    m_settings.windowGeometry = geometry;
    startDetached(save());
}

// ---- Connect and disconnect -------------------------------------------------------------

QCoro::Task<> MainShellState::togglePower()
{
    if (m_busy || m_pinging)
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
    run->process.reset(process.release());
    // No QObject parent: the run alone owns the process, so that the controller's own
    // destruction cannot delete it while a handler still holds the run.
    QProcess* core = run->process.get();

    // Output lines are logged as they arrive, for the life of the process.
    std::weak_ptr<CoreRun> weak = run;
    connect(core, &QProcess::readyReadStandardOutput, this, [this, core, weak] {
        if (auto alive = weak.lock()) {
            for (const QString& line : alive->standardOutput.feed(core->readAllStandardOutput()))
                addLog(line);
        }
    });
    connect(core, &QProcess::readyReadStandardError, this, [this, core, weak] {
        if (auto alive = weak.lock()) {
            for (const QString& line : alive->standardError.feed(core->readAllStandardError()))
                addLog(line);
        }
    });
    // The exit watcher holds the run until the exit has been handled.
    connect(core, &QProcess::finished, this, [this, core, run](int exitCode, QProcess::ExitStatus status) {
        for (const QString& line :
             run->standardOutput.feed(core->readAllStandardOutput()) + run->standardOutput.finish())
            addLog(line);
        for (const QString& line :
             run->standardError.feed(core->readAllStandardError()) + run->standardError.finish())
            addLog(line);
        // After a crash the platform's exit code is the signal's number, no code of the core's.
        run->exit = CoreExit{.code = exitCode, .crashed = status == QProcess::CrashExit};
        QObject::disconnect(core, nullptr, this, nullptr);
        startDetached(onCoreExited(run));
    });
    return run;
}

void MainShellState::terminateCore()
{
    const std::shared_ptr<CoreRun> run = std::exchange(m_process, nullptr);
    if (run && run->process && run->process->state() != QProcess::NotRunning)
        run->process->kill();
}

QCoro::Task<std::optional<MainShellState::CoreExit>> MainShellState::probeExit(std::shared_ptr<CoreRun> run)
{
    if (!run->exit && run->process->state() != QProcess::NotRunning)
        co_await ProcessRunner::waitForExit(*run->process, kExitProbeTime);
    if (run->exit)
        co_return run->exit;
    if (run->process->state() == QProcess::NotRunning)
        co_return CoreExit{.code = run->process->exitCode(),
                           .crashed = run->process->exitStatus() == QProcess::CrashExit};
    co_return std::nullopt;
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
    if (self)
        addLog(QStringLiteral("Ошибка запуска: ") + text);
}

QCoro::Task<> MainShellState::connectSteps()
{
    QPointer<MainShellState> self(this);
    co_await save();
    if (!self)
        co_return;
    if (const std::optional<QString> problem = validate()) {
        addLog(*problem);
        emit notificationRequested(*problem);
        co_return;
    }
    const QString configFile = co_await ConfigBuilder::write(m_settings);
    if (!self)
        co_return;
    const qsizetype usableNodeCount = m_settings.usableSelectedProfiles().size();
    addLog(QStringLiteral("Автовыбор по реальному ping: Xray проверяет %1 узлов.").arg(usableNodeCount));

    const XrayCheckResult check = co_await XrayRuntime::checkDesktop(m_settings, configFile);
    if (!self)
        co_return;
    if (check.exitCode != 0)
        throw StateError((check.standardOutput + check.standardError).trimmed());

    std::unique_ptr<QProcess> started = co_await XrayRuntime::startDesktop(m_settings, configFile);
    if (!self)
        co_return;
    const std::shared_ptr<CoreRun> run = adoptCore(std::move(started));
    m_process = run;

    co_await sleepPrecisely(m_settleTime);
    if (!self)
        co_return;
    if (const std::optional<CoreExit> exit = co_await probeExit(run)) {
        if (exit->crashed)
            throw StateError(QStringLiteral("Xray неожиданно остановился сразу после запуска."));
        throw StateError(QStringLiteral("Xray завершился сразу после запуска (код %1).").arg(exit->code));
    }
    if (!self)
        co_return;

    const qint64 tunnelMs = co_await XrayRuntime::verifyTunnel();
    if (!self)
        co_return;
    m_lastRttMs = tunnelMs;
    emit changed();

    const bool changesSystemProxy = m_systemProxy.changesSystemSettings();
    if (changesSystemProxy) {
        ProxyState saved = co_await m_systemProxy.enable();
        if (!self)
            co_return;
        m_proxyBackup = std::move(saved);
    }
    if (co_await probeExit(run))
        throw StateError(QStringLiteral("Xray завершился во время включения системного proxy."));
    if (!self)
        co_return;

    m_connected = true;
    m_sessionStart = m_clock();
    emit changed();
    const QString connected =
        QStringLiteral("Xray подключён через auto leastPing (%1 узлов); HTTPS RTT %2 мс.")
            .arg(usableNodeCount)
            .arg(tunnelMs);
    if (changesSystemProxy) {
        addLog(connected + QStringLiteral(" Системный proxy включён."));
        co_return;
    }
    addLog(connected + QStringLiteral(" Системный proxy не изменён: на этой системе нет его настроек. ") +
           kPortsHint);
    emit notificationRequested(QStringLiteral("Системный proxy не изменён. ") + kPortsHint);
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
    if (failure && self)
        addLog(QStringLiteral("Ошибка остановки: ") + errorText(failure));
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
    try {
        co_await restoreSavedProxy();
    } catch (...) {
        // Nothing is logged and the session stays marked connected; the next toggle
        // tries the restore again.
        co_return;
    }
    if (!self)
        co_return;
    m_connected = false;
    m_sessionStart.reset();
    emit changed();
    const CoreExit exit = run->exit.value_or(CoreExit{.code = -1, .crashed = false});
    addLog(exit.crashed ? QStringLiteral("Xray неожиданно остановился.")
                        : QStringLiteral("Xray завершился с кодом %1.").arg(exit.code));
}

// ---- Closing the window -----------------------------------------------------------------

void MainShellState::onWindowClose()
{
    if (!m_closing)
        startDetached(closeWindowSafely());
}

QCoro::Task<> MainShellState::closeWindowSafely()
{
    if (m_busy || m_pinging || m_closing)
        co_return;
    QPointer<MainShellState> self(this);
    m_closing = true;
    if (m_connected)
        co_await togglePower();
    if (!self || !m_window)
        co_return;
    WindowControl* window = m_window;
    co_await window->setCloseInterception(false);
    co_await window->closeWindow();
}

// ---- The two checks ---------------------------------------------------------------------

QCoro::Task<> MainShellState::checkConfig()
{
    QPointer<MainShellState> self(this);
    try {
        co_await save();
    } catch (...) {
        co_return; // a failed save ends the check without a log line
    }
    if (!self)
        co_return;
    if (const std::optional<QString> problem = validate()) {
        addLog(*problem);
        co_return;
    }
    QString configFile;
    try {
        configFile = co_await ConfigBuilder::write(m_settings);
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    std::exception_ptr failure;
    QString verdict;
    try {
        const XrayCheckResult check = co_await XrayRuntime::checkDesktop(m_settings, configFile);
        verdict = (check.standardOutput + check.standardError).trimmed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        addLog(QStringLiteral("Ошибка проверки: ") + errorText(failure));
    else
        addLog(verdict.isEmpty() ? QStringLiteral("Xray принял конфигурацию.") : verdict);
}

QCoro::Task<> MainShellState::checkPing()
{
    if (m_busy || m_pinging)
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
        addLog(QStringLiteral("HTTPS RTT: проверка %1 узлов, максимум 3 процесса.").arg(usable.size()));

        // The probes read the settings as they are now; later edits do not reach them.
        const AppSettings settings = m_settings;
        auto scan = NodePingScanner::scan(
            usable,
            [settings](const VlessProfile& profile, qsizetype) {
                return XrayRuntime::probeNode(settings, profile);
            },
            [results](QList<NodePingResult> list) { results->set(std::move(list)); });
        emit latencyDialogRequested(results, activeGroupLabel(m_settings));
        const QList<NodePingResult> ranked = co_await std::move(scan);

        std::optional<NodePingResult> best;
        for (const NodePingResult& r : ranked) {
            if (r.latency) {
                best = r;
                break;
            }
        }
        if (self) {
            m_lastRttMs = best ? best->latency : std::nullopt;
            emit changed();
            if (best)
                addLog(QStringLiteral("Лучший HTTPS RTT: %1 мс · %2.")
                           .arg(*best->latency)
                           .arg(best->profile.server));
            else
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
        m_pinging = false;
        emit changed();
    }
}
