#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests, plain or over TLS with the test PKI.
// The handler gets each parsed request head and the socket, and answers when and how
// it likes: at once, late, slowly, never, or without end.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                    // as sent: a path, or an absolute URL through a proxy
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };
    using Handler = std::function<void(const Request& request, QTcpSocket* socket)>;

    explicit LocalHttpServer(Handler handler, bool tls = false, QObject* parent = nullptr);
    ~LocalHttpServer() override;

    quint16 port() const { return m_server->serverPort(); }
    // "http(s)://host:port" + path; host defaults to 127.0.0.1.
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
    int requestCount() const { return m_requests; }
    // Sockets whose peer went away before the handler closed them.
    int droppedByPeer() const { return m_droppedByPeer; }

    // A complete response: status line, Content-Length, the extra headers, the body.
    static QByteArray response(int status, const QByteArray& body,
                               const QList<QPair<QByteArray, QByteArray>>& headers = {});
    // Writes a complete response and closes the connection from the server's side.
    static void reply(QTcpSocket* socket, int status, const QByteArray& body,
                      const QList<QPair<QByteArray, QByteArray>>& headers = {});
    // Closes from the server's side (so it does not count as dropped by the peer).
    static void finish(QTcpSocket* socket);

private:
    void onConnection(QTcpSocket* socket);

    Handler m_handler;
    bool m_tls;
    QTcpServer* m_server;
    int m_requests = 0;
    int m_droppedByPeer = 0;
};
