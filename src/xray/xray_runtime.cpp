#include "xray/xray_runtime.h"

#include "model/core_acceptance.h"
#include "model/store.h"
#include "platform/assets.h"
#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/process_runner.h"
#include "xray/config_builder.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace std::chrono_literals;

struct XrayRuntime::ProbeResources {
    std::unique_ptr<QTcpServer> reservedSocket;
    QString folder;
    std::unique_ptr<QProcess> core;
    std::unique_ptr<QProcess> curl;
    std::unique_ptr<QTimer> curlKillTimer;
};

namespace {

const QString kTunnelFailure = QStringLiteral("Xray запущен, но контрольный запрос через туннель не прошёл.");

bool answeredNoContent(const QProcess& process, const QByteArray& output)
{
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
           QString::fromUtf8(output).trimmed() == u"204";
}

// A process that outlived its kill and the wait is left to end on its own and then
// deletes itself, so nothing blocks on it.
void releaseProcess(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        QObject::connect(process.get(), &QProcess::finished, process.get(), &QObject::deleteLater);
        process.release();
        return;
    }
    process.reset();
}

// Opens and at once closes a TCP connection; false when it is refused or the time runs out.
QCoro::Task<bool> portAccepts(quint16 port, QDeadlineTimer deadline)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    while (socket.state() != QAbstractSocket::ConnectedState &&
           socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        const auto left = std::max(
            std::chrono::milliseconds{1},
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        co_await qCoro(&socket, &QAbstractSocket::stateChanged, left);
    }
    const bool accepted = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return accepted;
}

} // namespace

QString XrayRuntime::runtimeDir()
{
    return Platform::joinPath(
        {Store::dir(), QStringLiteral("runtime"), QStringLiteral("xray-") + coreVersion});
}

QProcessEnvironment XrayRuntime::coreEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XRAY_LOCATION_ASSET"), runtimeDir());
    return environment;
}

void XrayRuntime::sweepLeftovers(std::chrono::seconds minimumAge)
{
    AtomicFile::sweepLeftovers(runtimeDir(), minimumAge);

    // Probe folders are the prefix and the six characters that the platform adds.
    static const QRegularExpression probeFolder(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(probeFolderPrefix) + QStringLiteral("[A-Za-z0-9]{6}")));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minimumAge.count());
    const QDir temporary(QDir::tempPath());
    for (const QFileInfo& entry : temporary.entryInfoList(
             {probeFolderPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        // The temporary folder may be shared: only this user's folders are this client's.
        if (probeFolder.match(entry.fileName()).hasMatch() && entry.lastModified().toUTC() <= before &&
            Platform::ownedByUser(entry))
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

QString XrayRuntime::copyAssetBinary(const QString& assetKey, const QString& fileName)
{
    const QString folder = runtimeDir();
    if (!Platform::makePrivateFolder(folder))
        throw PlatformError(QStringLiteral("Не удалось создать папку ") + folder);
    const QString target = Platform::joinPath({folder, fileName});
    const QFileInfo existing(target);
    if (existing.exists() && existing.size() > 0)
        return target;

    QByteArray bytes;
    QString error;
    if (!Assets::read(assetKey, &bytes, &error))
        throw PlatformError(error);
    // Written beside the target and renamed into place, executable bit included: a probe
    // running at the same time sees either no file or the whole program, never a part.
    const bool program = fileName == Platform::coreFileName();
    try {
        AtomicFile::write(target, bytes, program);
    } catch (const PlatformError&) {
        // Another caller may have put the file in place meanwhile and already be running
        // it, which blocks replacing it on some systems; its copy serves as well.
        const QFileInfo placed(target);
        if (!placed.exists() || placed.size() == 0)
            throw;
    }
    return target;
}

QCoro::Task<QString> XrayRuntime::resolveExecutable(const AppSettings& settings)
{
    const QString custom = settings.xrayPath.trimmed();
    const QString assets = Platform::coreAssetFolder() + u'/';
    const QString core = copyAssetBinary(assets + Platform::coreFileName(), Platform::coreFileName());
    copyAssetBinary(assets + QStringLiteral("geoip.dat"), QStringLiteral("geoip.dat"));
    copyAssetBinary(assets + QStringLiteral("geosite.dat"), QStringLiteral("geosite.dat"));
    if (!custom.isEmpty() && QFileInfo(custom).isFile())
        co_return custom;
    co_return core;
}

QCoro::Task<XrayCheckResult> XrayRuntime::checkDesktop(const AppSettings& settings, QString configFile,
                                                       std::chrono::milliseconds timeout)
{
    const QString program = co_await resolveExecutable(settings);
    const QStringList arguments{QStringLiteral("run"), QStringLiteral("-test"), QStringLiteral("-config"),
                                configFile};
    const ProcessResult run =
        co_await ProcessRunner::run(program, arguments, runtimeDir(), timeout, coreEnvironment());
    XrayCheckResult result;
    result.exitCode = run.crashed ? -1 : run.exitCode;
    result.standardOutput = QString::fromUtf8(run.standardOutput);
    result.standardError = QString::fromUtf8(run.standardError);
    co_return result;
}

QCoro::Task<std::unique_ptr<QProcess>> XrayRuntime::startDesktop(const AppSettings& settings,
                                                                 QString configFile)
{
    const QString program = co_await resolveExecutable(settings);
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments({QStringLiteral("run"), QStringLiteral("-config"), configFile});
    process->setWorkingDirectory(runtimeDir());
    process->setProcessEnvironment(coreEnvironment());
    co_await ProcessRunner::start(*process);
    co_return process;
}

QCoro::Task<qint64> XrayRuntime::verifyTunnel(quint16 httpPort)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    const QStringList arguments{
        QStringLiteral("--noproxy"),    QString(),
        QStringLiteral("--proxy"),      QStringLiteral("http://127.0.0.1:") + QString::number(httpPort),
        QStringLiteral("--max-time"),   QString::number(tunnelCheckMaxTimeSeconds),
        QStringLiteral("--silent"),     QStringLiteral("--output"),
        Platform::nullDevice(),         QStringLiteral("--write-out"),
        QStringLiteral("%{http_code}"), ConfigBuilder::connectivityCheckUrl};
    const ProcessResult run = co_await ProcessRunner::run(Platform::curlProgram(), arguments);
    if (!run.crashed && run.exitCode == 0 && QString::fromUtf8(run.standardOutput).trimmed() == u"204")
        co_return stopwatch.elapsed();
    throw StateError(kTunnelFailure);
}

QCoro::Task<std::pair<std::unique_ptr<QTcpServer>, quint16>> XrayRuntime::reservePortPair()
{
    for (int attempt = 0; attempt < probePortAttempts; ++attempt) {
        auto first = std::make_unique<QTcpServer>();
        if (!first->listen(QHostAddress(QHostAddress::LocalHost), 0))
            continue;
        const quint16 port = first->serverPort();
        if (port < 65535) {
            QTcpServer second;
            if (second.listen(QHostAddress(QHostAddress::LocalHost), port + 1)) {
                second.close();
                co_return std::pair{std::move(first), port};
            }
        }
        first->close();
    }
    throw PlatformError(QStringLiteral("Could not reserve isolated Xray probe ports."));
}

QCoro::Task<std::optional<qint64>> XrayRuntime::probeNode(AppSettings settings, VlessProfile profile,
                                                          ProbeTimings timings)
{
    // A server the core would refuse is never started: the configuration builder would
    // put another node in its place, and the measurement would be that node's.
    if (CoreAcceptance::refusal(profile))
        co_return std::nullopt;
    ProbeResources resources;
    std::optional<qint64> latency;
    try {
        latency = co_await measureNode(resources, settings, profile, timings);
    } catch (...) {
        latency.reset();
    }
    try {
        co_await releaseProbe(resources, timings);
    } catch (...) {
    }
    co_return latency;
}

QCoro::Task<std::optional<qint64>> XrayRuntime::measureNode(ProbeResources& resources, AppSettings& settings,
                                                            const VlessProfile& profile,
                                                            const ProbeTimings& timings)
{
    auto [socket, basePort] = co_await reservePortPair();
    resources.reservedSocket = std::move(socket);
    // The core binds both ports itself, so the reservation is given up at once.
    resources.reservedSocket->close();
    resources.reservedSocket.reset();
    const quint16 httpPort = basePort + 1;

    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(probeFolderPrefix + QStringLiteral("XXXXXX")));
    folder.setAutoRemove(false);
    if (!folder.isValid())
        throw PlatformError(folder.errorString());
    resources.folder = folder.path();

    const QString configPath = Platform::joinPath({resources.folder, probeConfigName});
    AtomicFile::write(configPath,
                      JsonText::compact(ConfigBuilder::build(settings, basePort, QList{profile})));

    const QString program = co_await resolveExecutable(settings);
    resources.core = std::make_unique<QProcess>();
    resources.core->setProgram(program);
    resources.core->setArguments({QStringLiteral("run"), QStringLiteral("-config"), configPath});
    resources.core->setWorkingDirectory(runtimeDir());
    resources.core->setProcessEnvironment(coreEnvironment());
    resources.core->setStandardOutputFile(QProcess::nullDevice());
    resources.core->setStandardErrorFile(QProcess::nullDevice());
    co_await ProcessRunner::start(*resources.core);

    const QDeadlineTimer readiness(timings.readinessDeadline);
    bool listening = false;
    while (!readiness.hasExpired()) {
        if (co_await ProcessRunner::waitForExit(*resources.core, timings.exitCheck))
            co_return std::nullopt;
        if (co_await portAccepts(httpPort, readiness)) {
            listening = true;
            break;
        }
        co_await QCoro::sleepFor(timings.refusedPause);
    }
    if (!listening)
        co_return std::nullopt;

    QElapsedTimer stopwatch;
    stopwatch.start();
    resources.curl = std::make_unique<QProcess>();
    QProcess* curl = resources.curl.get();
    curl->setProgram(Platform::curlProgram());
    curl->setArguments({QStringLiteral("--noproxy"), QString(), QStringLiteral("--proxy"),
                        QStringLiteral("http://127.0.0.1:") + QString::number(httpPort),
                        QStringLiteral("--connect-timeout"),
                        QString::number(timings.curlConnectTimeoutSeconds), QStringLiteral("--max-time"),
                        QString::number(timings.curlMaxTimeSeconds), QStringLiteral("--silent"),
                        QStringLiteral("--output"), Platform::nullDevice(), QStringLiteral("--write-out"),
                        QStringLiteral("%{http_code}"), ConfigBuilder::connectivityCheckUrl});
    curl->setStandardErrorFile(QProcess::nullDevice());
    auto output = std::make_shared<QByteArray>();
    auto outputComplete = std::make_shared<bool>(false);
    QObject::connect(curl, &QProcess::readyReadStandardOutput, curl,
                     [curl, output] { *output += curl->readAllStandardOutput(); });
    QObject::connect(curl, &QProcess::finished, curl, [curl, output, outputComplete] {
        *output += curl->readAllStandardOutput();
        *outputComplete = true;
    });
    co_await ProcessRunner::start(*curl);
    resources.curlKillTimer = std::make_unique<QTimer>();
    resources.curlKillTimer->setSingleShot(true);
    QObject::connect(resources.curlKillTimer.get(), &QTimer::timeout, curl, [curl] { curl->kill(); });
    resources.curlKillTimer->start(timings.curlKillAfter);

    if (!co_await ProcessRunner::waitForExit(*curl, timings.curlExitWait))
        co_return std::nullopt;
    const QDeadlineTimer outputDeadline(timings.outputWait);
    while (!*outputComplete && !outputDeadline.hasExpired())
        co_await QCoro::sleepFor(5ms);
    if (!*outputComplete)
        co_return std::nullopt;
    const qint64 elapsed = stopwatch.elapsed();
    if (!answeredNoContent(*curl, *output))
        co_return std::nullopt;
    co_return elapsed;
}

QCoro::Task<> XrayRuntime::releaseProbe(ProbeResources& resources, const ProbeTimings& timings)
{
    if (resources.curlKillTimer)
        resources.curlKillTimer->stop();
    if (resources.curl) {
        co_await ProcessRunner::killAndWait(*resources.curl, timings.killWait);
        resources.curlKillTimer.reset();
        releaseProcess(resources.curl);
    }
    if (resources.reservedSocket)
        resources.reservedSocket->close();
    if (resources.core) {
        co_await ProcessRunner::killAndWait(*resources.core, timings.killWait);
        releaseProcess(resources.core);
    }
    if (!resources.folder.isEmpty() && QFileInfo::exists(resources.folder))
        QDir(resources.folder).removeRecursively();
}
