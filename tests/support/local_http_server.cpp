/*
 * Runs a small HTTP server for tests, plain or over TLS. A QTcpServer subclass wraps each accepted
 * descriptor in a TLS socket when asked. The constructor listens on a loopback port and hands each
 * pending socket to onConnection. That method buffers bytes until the blank line that ends the
 * request head, parses it, counts it and calls the handler once per connection. reply and finish
 * mark a socket as closed by the server, so the disconnect handler counts only peers that left
 * after being answered.
 */
#include "local_http_server.h"

#include "test_pki.h"

#include <QSslKey>
#include <QSslSocket>

namespace {

// Hands out TLS sockets that start their server handshake at once.
class TlsTcpServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    bool tls = false;

protected:
    // Without tls the base class builds the plain socket. With it, a socket that cannot take the
    // descriptor is deleted, and that connection never reaches nextPendingConnection.
    void incomingConnection(qintptr descriptor) override
    {
        if (!tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        const TestPki& pki = testPki();
        socket->setLocalCertificate(pki.certFile);
        socket->setPrivateKey(pki.keyFile, QSsl::Ec);
        // The handshake starts before the socket is queued, so its readyRead later carries
        // decrypted request bytes.
        socket->startServerEncryption();
        addPendingConnection(socket);
    }
};

} // namespace

LocalHttpServer::LocalHttpServer(Handler handler, bool tls, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_tls(tls)
{
    auto* server = new TlsTcpServer(this);
    server->tls = tls;
    m_server = server;
    // Port 0 lets the system pick a free port, which port() reads back; if listen fails, port()
    // gives 0.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several queued sockets, so this drains them all.
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            onConnection(socket);
    });
}

LocalHttpServer::~LocalHttpServer()
{
    for (QTcpSocket* socket : m_server->findChildren<QTcpSocket*>())
        socket->abort();
}

QString LocalHttpServer::url(const QString& path, const QString& host) const
{
    return QStringLiteral("%1://%2:%3%4").arg(m_tls ? "https" : "http", host).arg(port()).arg(path);
}

QByteArray LocalHttpServer::response(int status, const QByteArray& body,
                                     const QList<QPair<QByteArray, QByteArray>>& headers)
{
    // The reason phrase is always "Status", whatever the code.
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text + body;
}

void LocalHttpServer::reply(QTcpSocket* socket, int status, const QByteArray& body,
                            const QList<QPair<QByteArray, QByteArray>>& headers)
{
    socket->write(response(status, body, headers));
    finish(socket);
}

void LocalHttpServer::finish(QTcpSocket* socket)
{
    // The disconnected handler in onConnection reads this property to tell a server close from a
    // peer drop.
    socket->setProperty("finishedByServer", true);
    socket->disconnectFromHost();
}

void LocalHttpServer::onConnection(QTcpSocket* socket)
{
    // Each socket collects bytes until the blank line that ends the request head.
    auto buffer = std::make_shared<QByteArray>();
    // Shared by both lambdas; it stays false until the head is parsed, so peers that leave earlier
    // are not counted as dropped.
    auto answered = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, answered] {
        if (*answered && !socket->property("finishedByServer").toBool())
            ++m_droppedByPeer;
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, answered] {
        *buffer += socket->readAll();
        // Bytes after the head keep piling into the buffer but are never parsed, so the handler
        // runs at most once per connection.
        if (*answered)
            return;
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        *answered = true;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        Request request;
        // For example, "GET /s HTTP/1.1" gives method GET and target /s; missing words give empty
        // arrays.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a colon, or starting with one, are skipped; a repeated name keeps its
            // last value.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        ++m_requests;
        m_handler(request, socket);
    });
}
