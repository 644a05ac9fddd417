/*
 * Finds the core program and its geoip.dat and geosite.dat, copies packaged ones into a
 * per-version runtime folder, and runs the core to test or start a desktop configuration or to
 * probe one server's latency. A probe reserves two adjacent local ports, writes a one-server
 * configuration into a fresh temporary folder, starts the core, waits until its HTTP port accepts,
 * then times a curl request through it that must answer 204. ProbeResources gathers whatever a
 * probe has opened, so releaseProbe can undo it however measureNode ended. A note file records the
 * running desktop core so that a later start can end a leftover one, and stale probe folders are
 * swept by age.
 */
#include "xray/xray_runtime.h"

#include "model/core_acceptance.h"
#include "model/store.h"
#include "platform/assets.h"
#include "platform/atomic_file.h"
#include "platform/cancellation.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/process_runner.h"
#include "xray/config_builder.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace std::chrono_literals;

// measureNode fills these one by one as it goes, so at cleanup any of them may still be empty;
// they live outside measureNode so that releaseProbe can kill and remove them after a return, a
// throw or a cancellation.
struct XrayRuntime::ProbeResources {
    std::unique_ptr<QTcpServer> reservedSocket;
    QString folder;
    std::unique_ptr<QProcess> core;
    std::unique_ptr<QProcess> curl;
    std::unique_ptr<QTimer> curlKillTimer;
};

namespace {

const QString kTunnelFailure = QStringLiteral("Xray запущен, но контрольный запрос через туннель не прошёл.");

// curl's --write-out prints only the status code, so "204\n" passes, while "200", a nonzero exit
// or a crash fails.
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
    // A still-running process cannot be destroyed here without waiting on it, so it is handed to
    // itself: deleteLater on finished, and the pointer released so the holder no longer owns it.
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
    // The loop ends once the socket is connected, once a refusal has brought it back to
    // unconnected, or once the deadline passes.
    while (socket.state() != QAbstractSocket::ConnectedState &&
           socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        // Each wait is bounded by the time left, but never below 1 ms, so a nearly expired
        // deadline still gives a positive timeout.
        const auto left = std::max(
            std::chrono::milliseconds{1},
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        co_await qCoro(&socket, &QAbstractSocket::stateChanged, left);
    }
    const bool accepted = socket.state() == QAbstractSocket::ConnectedState;
    // Only acceptance is being tested, so the connection is dropped at once rather than closed
    // gracefully.
    socket.abort();
    co_return accepted;
}

// Whether the file holds exactly these bytes, by SHA-256, read in pieces.
bool sameContent(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // An unreadable file counts as different, so the caller rewrites it.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read error partway also counts as different.
    if (!hash.addData(&file))
        return false;
    return hash.result() == QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

QString XrayRuntime::runtimeDir()
{
    // One folder per core version, so copies made for different versions sit side by side and
    // never replace each other.
    return Platform::joinPath(
        {Store::dir(), QStringLiteral("runtime"), QStringLiteral("xray-") + coreVersion});
}

QProcessEnvironment XrayRuntime::coreEnvironment(const CoreLocation& core)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The core is pointed at the chosen data folder for its geoip.dat and geosite.dat; everything
    // else is inherited from the client's own environment.
    environment.insert(QStringLiteral("XRAY_LOCATION_ASSET"), core.dataFolder);
    return environment;
}

void XrayRuntime::sweepLeftovers(std::chrono::seconds minimumAge)
{
    // Leftovers of interrupted atomic writes in the runtime folder go first.
    AtomicFile::sweepLeftovers(runtimeDir(), minimumAge);

    // Probe folders are the prefix and the six characters that the platform adds.
    static const QRegularExpression probeFolder(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(probeFolderPrefix) + QStringLiteral("[A-Za-z0-9]{6}")));
    // Only folders last modified at least minimumAge ago are removed; for example, with one hour,
    // a folder touched ten minutes ago stays, as it may still belong to a running probe.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minimumAge.count());
    const QDir temporary(QDir::tempPath());
    // The wildcard is only a coarse filter; the anchored pattern below then demands exactly six
    // letters or digits after the prefix. Links are not listed, so nothing is removed through one.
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
    // The copy is compared with the package's file once per run, before any core runs from
    // it, so that a newer package brings its core and data files into use; later calls in
    // the same run trust it as long as it is there.
    static QSet<QString> compared;
    // The static set lasts for the whole process: the first call for a target reads the package
    // and compares, and later calls return at once while a non-empty file is there.
    const bool seen = compared.contains(target);
    if (existing.exists() && existing.size() > 0 && seen)
        return target;

    QByteArray bytes;
    QString error;
    if (!Assets::read(assetKey, &bytes, &error))
        throw PlatformError(error);
    // Marked once the package's bytes are in hand; from here the target ends up either matching,
    // rewritten, or already placed by another caller.
    compared.insert(target);
    // The size is checked first, so a file of a different size is never hashed.
    if (existing.exists() && existing.size() == bytes.size() && sameContent(target, bytes))
        return target;
    // Written beside the target and renamed into place, executable bit included: a probe
    // running at the same time sees either no file or the whole program, never a part.
    const bool program = fileName == Platform::coreFileName();
    try {
        AtomicFile::write(target, bytes, program);
    } catch (const PlatformError&) {
        // Another caller may have put the file in place meanwhile and already be running
        // it, which blocks replacing it on some systems; its copy serves as well.
        const QFileInfo placed(target);
        // Only a missing or empty file makes the failure fatal; any non-empty file left there is
        // kept.
        if (!placed.exists() || placed.size() == 0)
            throw;
    }
    return target;
}

QString XrayRuntime::missingCoreMessage()
{
    // On Windows only the bundled core or an explicit path can serve, so the hint names those;
    // elsewhere it names a system installation.
    if (Platform::onWindows())
        return QStringLiteral("Встроенный Xray не найден. Переустанови Zykvorn или укажи путь к xray.exe "
                              "в xray_path файла settings.json.");
    return QStringLiteral("Xray не найден. Установи Xray (программа xray в PATH или в /usr/local/bin) "
                          "или укажи путь к нему в xray_path файла settings.json.");
}

QString XrayRuntime::missingCustomCoreMessage()
{
    if (Platform::onWindows())
        return QStringLiteral(
            "Указанный xray.exe не найден. Очисти путь, чтобы использовать встроенный Xray.");
    return QStringLiteral("Указанный xray не найден. Очисти путь, чтобы использовать Xray, установленный в "
                          "системе.");
}

CoreLocation XrayRuntime::locateCore(const AppSettings& settings)
{
    // Prepares: copies the packaged files into the runtime folder and creates that folder.
    return locate(settings, true);
}

CoreLocation XrayRuntime::findCore(const AppSettings& settings)
{
    // Only works out the paths; nothing is copied or created, so the returned copies may not exist
    // yet.
    return locate(settings, false);
}

std::optional<QString> XrayRuntime::coreProblem(const AppSettings& settings)
{
    try {
        // A StateError becomes the message; any other exception reaches the caller.
        locate(settings, false);
    } catch (const StateError& error) {
        return error.message();
    }
    return std::nullopt;
}

CoreLocation XrayRuntime::locate(const AppSettings& settings, bool prepare)
{
    const QString assets = Platform::coreAssetFolder() + u'/';
    // Whether the package holds the file, under the platform's asset folder.
    const auto bundled = [&assets](const QString& name) {
        return QFileInfo(Assets::path(assets + name)).isFile();
    };
    // The files the core needs beside it: geoip.dat always (the routing names
    // geoip:private), geosite.dat for domain lists.
    const auto holdsData = [](const QString& folder) {
        // A missing file has size 0, so an absent data file and an empty one both fail.
        return QFileInfo(QDir(folder).filePath(QStringLiteral("geoip.dat"))).size() > 0 &&
               QFileInfo(QDir(folder).filePath(QStringLiteral("geosite.dat"))).size() > 0;
    };
    const auto copy = [&assets, prepare](const QString& name) {
        // Without preparing, this is only where the copy would be, whether or not it is there.
        return prepare ? copyAssetBinary(assets + name, name) : Platform::joinPath({runtimeDir(), name});
    };
    const auto copyBundledData = [&copy] {
        copy(QStringLiteral("geoip.dat"));
        copy(QStringLiteral("geosite.dat"));
        return runtimeDir();
    };

    CoreLocation core;
    const QString custom = settings.xrayPath.trimmed();
    // An explicit path wins, but only when it names an existing file; a non-empty path that is not
    // a file falls through to the bundled core or the system core, without an error.
    if (!custom.isEmpty() && QFileInfo(custom).isFile()) {
        core.program = custom;
    } else if (bundled(Platform::coreFileName())) {
        core.program = copy(Platform::coreFileName());
        core.dataFolder = copyBundledData();
        // The bundled core always takes the bundled data, never files found elsewhere, and returns
        // before the checks below.
        return core;
    } else {
        core.program = Platform::systemCoreProgram();
    }
    if (core.program.isEmpty())
        throw StateError(missingCoreMessage());

    // Files beside the program come first; for example, a core in /usr/local/bin with both data
    // files in the same folder uses that folder.
    if (const QString beside = QFileInfo(core.program).absolutePath(); holdsData(beside)) {
        core.dataFolder = beside;
    } else if (bundled(QStringLiteral("geoip.dat")) && bundled(QStringLiteral("geosite.dat"))) {
        core.dataFolder = copyBundledData();
    } else {
        // Otherwise the first system folder holding both files wins.
        for (const QString& folder : Platform::systemCoreDataFolders()) {
            if (holdsData(folder)) {
                core.dataFolder = folder;
                break;
            }
        }
    }
    // The message suggests the first system data folder, when there is one.
    if (core.dataFolder.isEmpty())
        throw StateError(QStringLiteral("Для Xray не найдены geoip.dat и geosite.dat. Положи их рядом с ") +
                         QDir::toNativeSeparators(core.program) +
                         (Platform::systemCoreDataFolders().isEmpty()
                              ? QStringLiteral(".")
                              : QStringLiteral(" или в ") + Platform::systemCoreDataFolders().constFirst() +
                                    QStringLiteral(".")));
    // Every run works in the runtime folder, whichever core it is.
    if (prepare && !Platform::makePrivateFolder(runtimeDir()))
        throw PlatformError(QStringLiteral("Не удалось создать папку ") + runtimeDir());
    return core;
}

QCoro::Task<QString> XrayRuntime::resolveExecutable(const AppSettings& settings)
{
    // Runs synchronously despite the coroutine: locateCore copies and creates folders before the
    // first suspension.
    co_return locateCore(settings).program;
}

QCoro::Task<QString> XrayRuntime::reportedVersion(CoreLocation core)
{
    // Any AppError from running it, including the 5-second timeout, yields an empty version.
    ProcessResult run;
    const QStringList arguments{QStringLiteral("version")};
    try {
        // The runtime folder may be missing where the data folder is read-only; the core's
        // own folder serves to ask its version.
        const QString folder =
            QFileInfo(runtimeDir()).isDir() ? runtimeDir() : QFileInfo(core.program).absolutePath();
        run = co_await ProcessRunner::run(core.program, arguments, folder, std::chrono::milliseconds(5000),
                                          coreEnvironment(core), ProcessRunner::ChildLife::endsWithClient);
    } catch (const AppError&) {
        co_return QString();
    }
    // Standard output comes first, so the first line of standard error is used only when standard
    // output is blank.
    const QString said = QString::fromUtf8(run.standardOutput + run.standardError).trimmed();
    const QString firstLine = said.section(u'\n', 0, 0).trimmed();
    // A first line such as "Xray vX (…)" yields X; anything else is cut to its first 40
    // characters.
    static const QRegularExpression version(QStringLiteral("^Xray\\s+v?(\\S+)"));
    if (const QRegularExpressionMatch match = version.match(firstLine); match.hasMatch())
        co_return match.captured(1);
    co_return firstLine.left(40);
}

QCoro::Task<XrayCheckResult> XrayRuntime::checkDesktop(const AppSettings& settings, QString configFile,
                                                       std::chrono::milliseconds timeout)
{
    const CoreLocation core = locateCore(settings);
    const QStringList arguments{QStringLiteral("run"), QStringLiteral("-test"), QStringLiteral("-config"),
                                configFile};
    const ProcessResult run =
        co_await ProcessRunner::run(core.program, arguments, runtimeDir(), timeout, coreEnvironment(core),
                                    ProcessRunner::ChildLife::endsWithClient);
    XrayCheckResult result;
    // A crash reports -1 instead of whatever code the process left.
    result.exitCode = run.crashed ? -1 : run.exitCode;
    result.standardOutput = QString::fromUtf8(run.standardOutput);
    result.standardError = QString::fromUtf8(run.standardError);
    co_return result;
}

QCoro::Task<std::unique_ptr<QProcess>> XrayRuntime::startDesktop(const AppSettings& settings,
                                                                 QString configFile)
{
    const CoreLocation core = locateCore(settings);
    auto process = std::make_unique<QProcess>();
    process->setProgram(core.program);
    process->setArguments({QStringLiteral("run"), QStringLiteral("-config"), configFile});
    process->setWorkingDirectory(runtimeDir());
    process->setProcessEnvironment(coreEnvironment(core));
    // The process is returned running; from here it belongs to the caller.
    co_await ProcessRunner::start(*process, ProcessRunner::ChildLife::endsWithClient);
    co_return process;
}

namespace {

QString sessionCoreFile()
{
    // Kept in the store folder rather than the per-version runtime folder, so a note written under
    // one core version is still found under another.
    return Platform::joinPath({Store::dir(), QStringLiteral("xray-session.json")});
}

} // namespace

std::optional<XrayRuntime::UnavailablePort> XrayRuntime::unavailablePort(const QList<quint16>& ports)
{
    // Returns the first port in the list that cannot be listened on, or nothing when all of them
    // can; each test server closes when its iteration ends.
    for (const quint16 port : ports) {
        QTcpServer probe;
        if (probe.listen(QHostAddress(QHostAddress::LocalHost), port))
            continue;
        // Windows answers with an access error both for a reserved port and for one that a
        // program holds exclusively (as Qt's own servers do); only the second answers a call.
        bool reserved = false;
        if (probe.serverError() == QAbstractSocket::SocketAccessError) {
            QTcpSocket caller;
            caller.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
            // No connection within a second means nobody listens, so the port counts as reserved.
            // This blocks for up to that second for each such port.
            reserved = !caller.waitForConnected(1000);
        }
        return UnavailablePort{.port = port, .reserved = reserved};
    }
    return std::nullopt;
}

void XrayRuntime::noteSessionCore(qint64 processId, const QString& program)
{
    try {
        // Both the process id and the program are kept, so a later start can confirm that the id
        // still runs the same program before killing it.
        AtomicFile::write(sessionCoreFile(),
                          JsonText::compact(JsonText::ObjectBuilder(2)
                                                .add("pid", processId)
                                                .add("program", JsonText::fromQString(program))
                                                .take()));
    } catch (const AppError&) {
        // Without the note a crash may leave this core running; the session itself is fine.
    }
}

void XrayRuntime::forgetSessionCore()
{
    QFile::remove(sessionCoreFile());
}

bool XrayRuntime::endLeftoverSessionCore()
{
    QFile file(sessionCoreFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<Json> note = JsonText::parse(file.readAll());
    file.close();
    // The note is removed once read, whatever it held, so a bad or stale note is acted on at most
    // once.
    forgetSessionCore();
    if (!note || !note->is_object())
        return false;
    const qint64 processId = JsonText::integerMember(*note, "pid", 0);
    const QString program = JsonText::textMember(*note, "program", {});
    // A missing pid reads as 0 and a missing program as empty; an id reused by another program is
    // left alone.
    if (!Platform::processRunsProgram(processId, program))
        return false;
    Platform::killProcess(processId);
    return true;
}

QCoro::Task<qint64> XrayRuntime::verifyTunnel(quint16 httpPort, int maxTimeSeconds)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The stopwatch starts before curl does, so the time includes curl's own start-up; only
    // --max-time bounds the run, as the runner gets no timeout.
    const QStringList arguments =
        Platform::curlSystemArguments() +
        QStringList{
            QStringLiteral("--noproxy"),    QString(),
            QStringLiteral("--proxy"),      QStringLiteral("http://127.0.0.1:") + QString::number(httpPort),
            QStringLiteral("--max-time"),   QString::number(maxTimeSeconds),
            QStringLiteral("--silent"),     QStringLiteral("--output"),
            Platform::nullDevice(),         QStringLiteral("--write-out"),
            QStringLiteral("%{http_code}"), ConfigBuilder::connectivityCheckUrl};
    const ProcessResult run =
        co_await ProcessRunner::run(Platform::curlProgram(), arguments, {}, ProcessRunner::kNoTimeout,
                                    std::nullopt, ProcessRunner::ChildLife::endsWithClient);
    // Any answer other than a clean 204 throws, so a result is always a measured time.
    if (!run.crashed && run.exitCode == 0 && QString::fromUtf8(run.standardOutput).trimmed() == u"204")
        co_return stopwatch.elapsed();
    throw StateError(kTunnelFailure);
}

QCoro::Task<std::pair<std::unique_ptr<QTcpServer>, quint16>> XrayRuntime::reservePortPair()
{
    // Up to probePortAttempts draws of a system-chosen port, each kept only if the next port up is
    // also free.
    for (int attempt = 0; attempt < probePortAttempts; ++attempt) {
        auto first = std::make_unique<QTcpServer>();
        if (!first->listen(QHostAddress(QHostAddress::LocalHost), 0))
            continue;
        const quint16 port = first->serverPort();
        // Port 65535 has no successor, so that draw is retried.
        if (port < 65535) {
            QTcpServer second;
            if (second.listen(QHostAddress(QHostAddress::LocalHost), port + 1)) {
                // The second port is only shown free at this moment; the first stays listening
                // until the caller gives it up.
                second.close();
                co_return std::pair{std::move(first), port};
            }
        }
        first->close();
    }
    throw PlatformError(QStringLiteral("Could not reserve isolated Xray probe ports."));
}

QCoro::Task<std::optional<qint64>> XrayRuntime::probeNode(AppSettings settings, VlessProfile profile,
                                                          ProbeTimings timings,
                                                          std::shared_ptr<const Cancellation> cancellation)
{
    // A server the core would refuse is never started: the configuration builder would
    // put another node in its place, and the measurement would be that node's.
    if ((cancellation && cancellation->requested()) || CoreAcceptance::refusal(profile))
        co_return std::nullopt;
    ProbeResources resources;
    QMetaObject::Connection stop;
    if (cancellation) {
        // Killing the processes makes the waits inside measureNode end early. The lambda holds
        // resources by reference, which is valid because it is disconnected before resources goes
        // out of scope.
        stop = QObject::connect(cancellation.get(), &Cancellation::cancelled, [&resources] {
            for (QProcess* process : {resources.curl.get(), resources.core.get()}) {
                if (process && process->state() != QProcess::NotRunning)
                    process->kill();
            }
        });
    }
    std::optional<qint64> latency;
    try {
        // Any exception from measureNode counts as no measurement.
        latency = co_await measureNode(resources, settings, profile, timings, cancellation.get());
    } catch (...) {
        latency.reset();
    }
    QObject::disconnect(stop);
    try {
        // Cleanup errors are swallowed so the latency already measured stands.
        co_await releaseProbe(resources, timings);
    } catch (...) {
    }
    co_return latency;
}

QCoro::Task<std::optional<qint64>> XrayRuntime::measureNode(ProbeResources& resources, AppSettings& settings,
                                                            const VlessProfile& profile,
                                                            const ProbeTimings& timings,
                                                            const Cancellation* cancellation)
{
    const auto cancelled = [cancellation] { return cancellation && cancellation->requested(); };
    // The configuration is built on basePort, while the readiness check and curl use the port
    // above it.
    auto [socket, basePort] = co_await reservePortPair();
    resources.reservedSocket = std::move(socket);
    // The core binds both ports itself, so the reservation is given up at once.
    resources.reservedSocket->close();
    resources.reservedSocket.reset();
    const quint16 httpPort = basePort + 1;

    // Named with the prefix and six random characters, which is the shape sweepLeftovers removes.
    // Auto-removal is off so the folder outlives this object and is removed by releaseProbe, or by
    // a later sweep after a crash.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(probeFolderPrefix + QStringLiteral("XXXXXX")));
    folder.setAutoRemove(false);
    if (!folder.isValid())
        throw PlatformError(folder.errorString());
    // Recorded before the configuration is written, so the folder is removed even if the write
    // throws.
    resources.folder = folder.path();

    const QString configPath = Platform::joinPath({resources.folder, probeConfigName});
    AtomicFile::write(configPath,
                      JsonText::compact(ConfigBuilder::build(settings, basePort, QList{profile})));

    // Located after the configuration is written; this also refreshes the runtime copies.
    const CoreLocation core = locateCore(settings);
    // A cancellation that came during the setup stops the probe before any core is started.
    if (cancelled())
        co_return std::nullopt;
    resources.core = std::make_unique<QProcess>();
    resources.core->setProgram(core.program);
    resources.core->setArguments({QStringLiteral("run"), QStringLiteral("-config"), configPath});
    resources.core->setWorkingDirectory(runtimeDir());
    resources.core->setProcessEnvironment(coreEnvironment(core));
    // Output goes to the null device, so it is never read and never piles up in the client.
    resources.core->setStandardOutputFile(QProcess::nullDevice());
    resources.core->setStandardErrorFile(QProcess::nullDevice());
    co_await ProcessRunner::start(*resources.core, ProcessRunner::ChildLife::endsWithClient);

    const QDeadlineTimer readiness(timings.readinessDeadline);
    bool listening = false;
    // Each round first gives the core exitCheck to exit; a core that has already exited, such as
    // one that refused its configuration, ends the probe. Otherwise the HTTP port is tried, and a
    // refusal waits refusedPause before the next round.
    while (!readiness.hasExpired()) {
        if (co_await ProcessRunner::waitForExit(*resources.core, timings.exitCheck))
            co_return std::nullopt;
        if (co_await portAccepts(httpPort, readiness)) {
            listening = true;
            break;
        }
        co_await QCoro::sleepFor(timings.refusedPause);
    }
    // A deadline reached without a listening port, or a cancellation meanwhile, ends the probe
    // with no measurement.
    if (!listening || cancelled())
        co_return std::nullopt;

    QElapsedTimer stopwatch;
    // Started before curl is launched, so the latency includes curl's start-up as well as the
    // request.
    stopwatch.start();
    resources.curl = std::make_unique<QProcess>();
    QProcess* curl = resources.curl.get();
    curl->setProgram(Platform::curlProgram());
    curl->setArguments(Platform::curlSystemArguments() +
                       QStringList{QStringLiteral("--noproxy"), QString(), QStringLiteral("--proxy"),
                                   QStringLiteral("http://127.0.0.1:") + QString::number(httpPort),
                                   QStringLiteral("--connect-timeout"),
                                   QString::number(timings.curlConnectTimeoutSeconds),
                                   QStringLiteral("--max-time"), QString::number(timings.curlMaxTimeSeconds),
                                   QStringLiteral("--silent"), QStringLiteral("--output"),
                                   Platform::nullDevice(), QStringLiteral("--write-out"),
                                   QStringLiteral("%{http_code}"), ConfigBuilder::connectivityCheckUrl});
    curl->setStandardErrorFile(QProcess::nullDevice());
    // These are shared because the handlers below are tied to curl, which may outlive this frame
    // when releaseProcess leaves it to end on its own.
    auto output = std::make_shared<QByteArray>();
    auto outputComplete = std::make_shared<bool>(false);
    QObject::connect(curl, &QProcess::readyReadStandardOutput, curl,
                     [curl, output] { *output += curl->readAllStandardOutput(); });
    // Drains whatever output is left and only then marks the output complete.
    QObject::connect(curl, &QProcess::finished, curl, [curl, output, outputComplete] {
        *output += curl->readAllStandardOutput();
        *outputComplete = true;
    });
    co_await ProcessRunner::start(*curl, ProcessRunner::ChildLife::endsWithClient);
    // A backstop in case curl outruns its own --max-time. It is tied to curl, so it does nothing
    // once curl is gone.
    resources.curlKillTimer = std::make_unique<QTimer>();
    resources.curlKillTimer->setSingleShot(true);
    QObject::connect(resources.curlKillTimer.get(), &QTimer::timeout, curl, [curl] { curl->kill(); });
    resources.curlKillTimer->start(timings.curlKillAfter);

    // curl still running after curlExitWait ends the probe with no measurement.
    if (!co_await ProcessRunner::waitForExit(*curl, timings.curlExitWait))
        co_return std::nullopt;
    // finished may be handled after the wait returns, so completion is polled every 5 ms for up to
    // outputWait.
    const QDeadlineTimer outputDeadline(timings.outputWait);
    while (!*outputComplete && !outputDeadline.hasExpired())
        co_await QCoro::sleepFor(5ms);
    if (!*outputComplete)
        co_return std::nullopt;
    // Taken before the answer is checked, so it spans from curl's launch to its observed finish,
    // give or take the 5 ms polling.
    const qint64 elapsed = stopwatch.elapsed();
    if (!answeredNoContent(*curl, *output))
        co_return std::nullopt;
    co_return elapsed;
}

QCoro::Task<> XrayRuntime::releaseProbe(ProbeResources& resources, const ProbeTimings& timings)
{
    // Stopped first so the timer cannot fire while curl is being killed and released.
    if (resources.curlKillTimer)
        resources.curlKillTimer->stop();
    // curl goes first, then the core it was sending through.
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
    // Removed last, after both processes have been killed.
    if (!resources.folder.isEmpty() && QFileInfo::exists(resources.folder))
        QDir(resources.folder).removeRecursively();
}
