#include "app/single_instance.h"

#include "app/session_texts.h"
#include "platform/platform.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#ifdef Q_OS_WIN
#include <QStandardPaths>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QString kLockFileName = QStringLiteral("instance.lock");
const QString kSocketFileName = QStringLiteral("instance.socket");
// A Unix socket's path must fit in sockaddr_un (104 bytes on some systems, 108 on Linux).
constexpr qsizetype kLongestSocketPath = 100;

QString userKey()
{
#ifdef Q_OS_WIN
    // The per-user profile folder tells users apart, and named pipes are per session.
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
#else
    return QString::number(::geteuid());
#endif
}

// The one spelling of the data folder: symlinks resolved, and on Windows, whose file
// names ignore case, in lower case. The folder is made first, since a folder that is not
// there has no canonical path; where it cannot be made its cleaned absolute path serves.
QString canonicalFolder(const QString& folder)
{
    Platform::makePrivateFolder(folder);
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return Platform::onWindows() ? path.toLower() : path;
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QStringList fallbackFolders, QObject* parent)
    : QObject(parent)
    , m_dataFolder(dataFolder)
    , m_fallbackFolders(std::move(fallbackFolders))
    , m_name(nameFor(dataFolder))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kActivate.trimmed()))
                    emit activationRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

QStringList SingleInstance::defaultFallbackFolders()
{
    QStringList folders;
    if (const QString cache = Platform::cacheFolder(); !cache.isEmpty())
        folders << cache;
    folders << QDir::tempPath();
    return folders;
}

QString SingleInstance::nameFor(const QString& dataFolder)
{
    const QByteArray key = (userKey() + u'\n' + canonicalFolder(dataFolder)).toUtf8();
    return QStringLiteral("zykvorn-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

QString SingleInstance::lockFileFor(const QString& dataFolder)
{
    return QDir(canonicalFolder(dataFolder)).filePath(kLockFileName);
}

QString SingleInstance::heldLockFile() const
{
    return m_lock ? m_lock->fileName() : QString();
}

QList<SingleInstance::Place> SingleInstance::places() const
{
    // On Windows the socket is a named pipe, which has no folder: its name alone is the
    // key. A Unix socket is a file, and a bare name would put it in the temporary folder,
    // where a client started with another TMPDIR would not look; so it lies beside the
    // lock, unless its path would be too long for a socket.
    const auto serverBeside = [this](const QString& folder, const QString& fileName) {
        if (Platform::onWindows())
            return m_name;
        const QString path = QDir(folder).filePath(fileName);
        return path.toUtf8().size() <= kLongestSocketPath ? path : m_name;
    };
    QList<Place> result;
    const QString data = canonicalFolder(m_dataFolder);
    result.append({QDir(data).filePath(kLockFileName), serverBeside(data, kSocketFileName)});
    for (const QString& folder : m_fallbackFolders) {
        result.append({QDir(folder).filePath(m_name + QStringLiteral(".lock")),
                       serverBeside(folder, m_name + QStringLiteral(".socket"))});
    }
    return result;
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    const QList<Place> candidates = places();
    while (true) {
        // The first place that takes a lock file at all decides: every client of this
        // folder tries the same places in the same order.
        const Place* held = nullptr;
        QStringList refused;
        for (const Place& place : candidates) {
            Platform::makePrivateFolder(QFileInfo(place.lockFile).path());
            auto lock = std::make_unique<QLockFile>(place.lockFile);
            // A lock is stale only when the process that took it is gone, however old it is.
            lock->setStaleLockTime(0);
            if (lock->tryLock(0)) {
                m_lock = std::move(lock);
                // The lock is ours: a socket still there was left by a crashed client.
                // Should listening fail, a later start cannot bring this window forward,
                // but it still finds the lock and leaves.
                QLocalServer::removeServer(place.serverName);
                m_server.listen(place.serverName);
                return Claim::Ours;
            }
            if (lock->error() == QLockFile::LockFailedError) {
                held = &place;
                break;
            }
            refused << QDir::toNativeSeparators(QFileInfo(place.lockFile).path());
        }
        if (held == nullptr) {
            m_failure = SessionTexts::instanceLockImpossible(refused);
            return Claim::Failed;
        }
        if (askRunningClient(held->serverName, std::chrono::milliseconds(250)))
            return Claim::AnotherRuns;
        if (deadline.hasExpired()) {
            // A client holds the lock but does not answer: it is starting slowly or
            // stuck. Either way a second client must not run beside it.
            m_failure = SessionTexts::instanceNotAnswering(QDir::toNativeSeparators(held->lockFile));
            return Claim::Failed;
        }
        QThread::msleep(50);
    }
}

bool SingleInstance::askRunningClient(const QString& serverName, std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(static_cast<int>(timeout.count())))
        return false;
#ifdef Q_OS_WIN
    // Windows lets only the program the user is working with take the foreground. This one
    // was just started by the user, so it hands that right to the client at the pipe's
    // other end before asking it to come forward; else its window would only flash.
    ULONG serverProcess = 0;
    if (::GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &serverProcess))
        ::AllowSetForegroundWindow(serverProcess);
#endif
    socket.write(kActivate);
    const bool sent = socket.waitForBytesWritten(static_cast<int>(timeout.count()));
    socket.disconnectFromServer();
    return sent;
}
