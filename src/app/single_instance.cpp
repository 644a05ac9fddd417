#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#ifdef Q_OS_WIN
#include <QStandardPaths>
#else
#include <unistd.h>
#endif

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");

QString userKey()
{
#ifdef Q_OS_WIN
    // The per-user profile folder tells users apart, and named pipes are per session.
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
#else
    return QString::number(::geteuid());
#endif
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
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

QString SingleInstance::nameFor(const QString& dataFolder)
{
    const QString folder = QFileInfo(dataFolder).absoluteFilePath();
    const QByteArray key = (userKey() + u'\n' + QDir::cleanPath(folder)).toUtf8();
    return QStringLiteral("zykvorn-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

bool SingleInstance::claim(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    m_lock = std::make_unique<QLockFile>(QDir(QDir::tempPath()).filePath(m_name + QStringLiteral(".lock")));
    // A lock is stale only when the process that took it is gone, however old it is.
    m_lock->setStaleLockTime(0);
    while (true) {
        if (m_lock->tryLock(0)) {
            // The lock is ours: a socket name still there was left by a crashed client.
            // Should listening fail, a later start cannot bring this window forward, but
            // it still finds the lock and leaves.
            QLocalServer::removeServer(m_name);
            m_server.listen(m_name);
            return true;
        }
        if (askRunningClient(std::chrono::milliseconds(250)))
            return false;
        if (deadline.hasExpired()) {
            // A client holds the lock but does not answer: it is starting slowly or
            // stuck. Either way a second client must not run beside it.
            return false;
        }
        QThread::msleep(50);
    }
}

bool SingleInstance::askRunningClient(std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(static_cast<int>(timeout.count())))
        return false;
    socket.write(kActivate);
    const bool sent = socket.waitForBytesWritten(static_cast<int>(timeout.count()));
    socket.disconnectFromServer();
    return sent;
}
