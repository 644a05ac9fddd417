// A stand-in for the Xray core in tests. It takes the core's two command lines,
// "run -test -config FILE" and "run -config FILE", reads the two inbound ports of the
// configuration and serves SOCKS5 on the first and an HTTP proxy (CONNECT and plain
// requests) on the second, forwarding for real. It only ever connects to 127.0.0.1:
// connections to the check host of the configuration (port 443) go to the address in
// ZYKVORN_STANDIN_CHECK_ADDRESS, loopback targets go through, anything else is refused.
//
// Faults, steered by the environment:
//   ZYKVORN_STANDIN_TEST_EXIT=K        a test run exits with K (default 0)
//   ZYKVORN_STANDIN_TEST_STDOUT=TEXT   a test run prints TEXT on standard output
//   ZYKVORN_STANDIN_TEST_STDERR=TEXT   ... and on standard error
//   ZYKVORN_STANDIN_HANG=1             never exits and never listens, in either mode
//   ZYKVORN_STANDIN_EXIT_AFTER_MS=N    a service run exits after N ms ...
//   ZYKVORN_STANDIN_EXIT_CODE=K        ... with code K (default 1)
//   ZYKVORN_STANDIN_NO_LISTEN=1        a service run never listens
//   ZYKVORN_STANDIN_OUTPUT_BYTES=N     prints N bytes on each output at the start
//   ZYKVORN_STANDIN_LOG=FILE           appends one line per run: mode, process id, base port,
//                                      working folder
// and by the address of a node in the configuration (any node outbound):
//   reject.*    a test run prints "Failed to start: rejected node HOST" and exits 23;
//               a service run exits at once with 23
//   silent.*    a service run never listens
//   stall.*     proxied requests get no answer at all
//   refuse.*    proxied requests are refused (HTTP 502, SOCKS reply 5)
//   delay-N.*   every proxied connection waits N ms before it is forwarded

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <cstdio>

namespace {

struct Behaviour {
    QString checkHost;
    QString checkAddress;
    quint16 checkPort = 0;
    bool stall = false;
    bool refuse = false;
    int delayMs = 0;
};

Behaviour behaviour;

void print(FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void printBulk(qint64 count)
{
    const QByteArray line = QByteArray(99, 'x') + '\n';
    for (qint64 written = 0; written < count; written += line.size()) {
        const QByteArray piece =
            line.left(static_cast<qsizetype>(std::min<qint64>(line.size(), count - written)));
        print(stdout, piece);
        print(stderr, piece);
    }
}

// Where a proxied connection may go: the check endpoint for the check host, loopback
// addresses as they are; nothing else leaves this machine.
bool route(const QString& host, quint16 port, QHostAddress* address, quint16* target)
{
    if (host.compare(behaviour.checkHost, Qt::CaseInsensitive) == 0 && port == 443) {
        if (behaviour.checkAddress.isEmpty())
            return false;
        *address = QHostAddress(behaviour.checkAddress);
        *target = behaviour.checkPort;
        return !address->isNull();
    }
    const QHostAddress literal(host == u"localhost" ? QStringLiteral("127.0.0.1") : host);
    if (literal.isNull() || !literal.isLoopback())
        return false;
    *address = literal;
    *target = port;
    return true;
}

// One client connection on either inbound: reads the request, opens the upstream
// connection and then copies bytes both ways until one side closes.
class Connection : public QObject {
public:
    Connection(QTcpSocket* client, bool socks)
        : m_client(client)
        , m_socks(socks)
    {
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, &Connection::onClientData);
        connect(client, &QTcpSocket::disconnected, this, &Connection::close);
    }

private:
    void onClientData()
    {
        m_buffer += m_client->readAll();
        if (m_upstream) {
            if (m_upstream->state() == QAbstractSocket::ConnectedState) {
                m_upstream->write(m_buffer);
                m_buffer.clear();
            }
            return;
        }
        if (m_pending)
            return;
        if (m_socks)
            parseSocks();
        else
            parseHttp();
    }

    void parseSocks()
    {
        if (!m_greeted) {
            if (m_buffer.size() < 2 || m_buffer.size() < 2 + static_cast<uchar>(m_buffer[1]))
                return;
            m_buffer.remove(0, 2 + static_cast<uchar>(m_buffer[1]));
            m_client->write(QByteArray("\x05\x00", 2));
            m_greeted = true;
        }
        if (m_buffer.size() < 5)
            return;
        const auto byte = [this](qsizetype i) { return static_cast<uchar>(m_buffer[i]); };
        QString host;
        qsizetype end = 0;
        if (byte(3) == 1) {
            end = 4 + 4;
            if (m_buffer.size() < end + 2)
                return;
            host = QHostAddress(qFromBigEndian<quint32>(m_buffer.constData() + 4)).toString();
        } else if (byte(3) == 3) {
            end = 5 + byte(4);
            if (m_buffer.size() < end + 2)
                return;
            host = QString::fromLatin1(m_buffer.mid(5, byte(4)));
        } else if (byte(3) == 4) {
            end = 4 + 16;
            if (m_buffer.size() < end + 2)
                return;
            host = QHostAddress(reinterpret_cast<const quint8*>(m_buffer.constData() + 4)).toString();
        } else {
            replySocks(8);
            return;
        }
        const quint16 port = static_cast<quint16>(byte(end) << 8 | byte(end + 1));
        const bool connectCommand = byte(1) == 1;
        m_buffer.remove(0, end + 2);
        if (!connectCommand) {
            replySocks(7);
            return;
        }
        open(host, port, {});
    }

    void parseHttp()
    {
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        QByteArray head = m_buffer.left(headEnd + 4);
        m_buffer.remove(0, headEnd + 4);
        const qsizetype lineEnd = head.indexOf("\r\n");
        const QList<QByteArray> parts = head.left(lineEnd).split(' ');
        if (parts.size() < 3) {
            refuseHttp(400);
            return;
        }
        if (parts[0] == "CONNECT") {
            const qsizetype colon = parts[1].lastIndexOf(':');
            open(QString::fromLatin1(parts[1].left(colon)),
                 static_cast<quint16>(parts[1].mid(colon + 1).toUInt()), {});
            return;
        }
        const QUrl url(QString::fromLatin1(parts[1]));
        if (!url.isValid() || url.host().isEmpty()) {
            refuseHttp(400);
            return;
        }
        QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
        if (path.isEmpty())
            path = "/";
        if (url.hasQuery())
            path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        const QByteArray forwarded = parts[0] + ' ' + path + ' ' + parts[2] + head.mid(lineEnd);
        open(url.host(), static_cast<quint16>(url.port(80)), forwarded);
    }

    void open(const QString& host, quint16 port, const QByteArray& plainHead)
    {
        m_pending = true;
        if (behaviour.stall)
            return;
        QHostAddress address;
        quint16 target = 0;
        if (behaviour.refuse || !route(host, port, &address, &target)) {
            fail();
            return;
        }
        m_plainHead = plainHead;
        QTimer::singleShot(behaviour.delayMs, this, [this, address, target] {
            m_upstream = new QTcpSocket(this);
            connect(m_upstream, &QTcpSocket::connected, this, &Connection::onUpstreamConnected);
            connect(m_upstream, &QTcpSocket::readyRead, this,
                    [this] { m_client->write(m_upstream->readAll()); });
            connect(m_upstream, &QTcpSocket::errorOccurred, this, [this] {
                if (!m_established)
                    fail();
            });
            connect(m_upstream, &QTcpSocket::disconnected, this, &Connection::close);
            m_upstream->connectToHost(address, target);
        });
    }

    void onUpstreamConnected()
    {
        m_established = true;
        if (m_socks)
            replySocks(0);
        else if (m_plainHead.isEmpty())
            m_client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        else
            m_upstream->write(m_plainHead);
        if (!m_buffer.isEmpty()) {
            m_upstream->write(m_buffer);
            m_buffer.clear();
        }
    }

    void fail()
    {
        if (m_socks)
            replySocks(5);
        else
            refuseHttp(502);
    }

    void replySocks(char code)
    {
        QByteArray reply("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
        reply[1] = code;
        m_client->write(reply);
        if (code != 0)
            m_client->disconnectFromHost();
    }

    void refuseHttp(int status)
    {
        m_client->write("HTTP/1.1 " + QByteArray::number(status) +
                        " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        m_client->disconnectFromHost();
    }

    void close()
    {
        if (m_closing)
            return;
        m_closing = true;
        if (QTcpSocket* upstream = m_upstream.data())
            upstream->disconnectFromHost();
        m_client->disconnectFromHost();
        deleteLater();
    }

    QTcpSocket* m_client;
    QPointer<QTcpSocket> m_upstream;
    bool m_socks;
    bool m_greeted = false;
    bool m_pending = false;
    bool m_established = false;
    bool m_closing = false;
    QByteArray m_buffer;
    QByteArray m_plainHead;
};

bool listenOn(quint16 port, bool socks, QObject* owner)
{
    auto* server = new QTcpServer(owner);
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), port))
        return false;
    QObject::connect(server, &QTcpServer::newConnection, server, [server, socks] {
        while (QTcpSocket* client = server->nextPendingConnection())
            new Connection(client, socks);
    });
    return true;
}

int envNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const bool testRun = arguments.size() == 4 && arguments[0] == u"run" && arguments[1] == u"-test" &&
                         arguments[2] == u"-config";
    const bool serviceRun = arguments.size() == 3 && arguments[0] == u"run" && arguments[1] == u"-config";
    if (!testRun && !serviceRun) {
        print(stderr, "usage: xray run [-test] -config FILE\n");
        return 2;
    }

    const qint64 bulk = qEnvironmentVariableIntValue("ZYKVORN_STANDIN_OUTPUT_BYTES");
    if (bulk > 0)
        printBulk(bulk);

    QFile file(arguments.last());
    const QJsonDocument document =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    if (!document.isObject()) {
        print(stdout, "Failed to start: cannot read config " + arguments.last().toUtf8() + "\n");
        return 23;
    }
    const QJsonObject config = document.object();

    quint16 socksPort = 0;
    quint16 httpPort = 0;
    for (const QJsonValue inbound : config.value(u"inbounds").toArray()) {
        const QString protocol = inbound[u"protocol"].toString();
        if (protocol == u"socks")
            socksPort = static_cast<quint16>(inbound[u"port"].toInt());
        else if (protocol == u"http")
            httpPort = static_cast<quint16>(inbound[u"port"].toInt());
    }

    behaviour.checkHost = QUrl(config[u"burstObservatory"][u"pingConfig"][u"destination"].toString()).host();
    const QString checkAddress = qEnvironmentVariable("ZYKVORN_STANDIN_CHECK_ADDRESS");
    const qsizetype colon = checkAddress.lastIndexOf(u':');
    if (colon > 0) {
        behaviour.checkAddress = checkAddress.left(colon);
        behaviour.checkPort = static_cast<quint16>(checkAddress.mid(colon + 1).toUInt());
    }

    QString rejected;
    bool silent = false;
    for (const QJsonValue outbound : config.value(u"outbounds").toArray()) {
        if (outbound[u"protocol"].toString() != u"vless")
            continue;
        const QString host = outbound[u"settings"][u"vnext"][0][u"address"].toString();
        if (host.startsWith(u"reject."))
            rejected = host;
        silent = silent || host.startsWith(u"silent.");
        behaviour.stall = behaviour.stall || host.startsWith(u"stall.");
        behaviour.refuse = behaviour.refuse || host.startsWith(u"refuse.");
        if (host.startsWith(u"delay-"))
            behaviour.delayMs = std::max(behaviour.delayMs, host.mid(6, host.indexOf(u'.') - 6).toInt());
    }

    const QString logFile = qEnvironmentVariable("ZYKVORN_STANDIN_LOG");
    if (!logFile.isEmpty()) {
        QFile log(logFile);
        if (log.open(QIODevice::Append))
            log.write(QStringLiteral("%1 %2 %3 %4\n")
                          .arg(testRun ? "test" : "run")
                          .arg(QCoreApplication::applicationPid())
                          .arg(socksPort)
                          .arg(QDir::currentPath())
                          .toUtf8());
    }

    if (qEnvironmentVariable("ZYKVORN_STANDIN_HANG") == u"1")
        return application.exec();

    if (testRun) {
        if (!rejected.isEmpty()) {
            print(stdout, "Failed to start: rejected node " + rejected.toUtf8() + "\n");
            return 23;
        }
        print(stdout, qgetenv("ZYKVORN_STANDIN_TEST_STDOUT"));
        print(stderr, qgetenv("ZYKVORN_STANDIN_TEST_STDERR"));
        return envNumber("ZYKVORN_STANDIN_TEST_EXIT", 0);
    }

    if (!rejected.isEmpty()) {
        print(stderr, "Failed to start: rejected node " + rejected.toUtf8() + "\n");
        return 23;
    }
    const int exitAfter = envNumber("ZYKVORN_STANDIN_EXIT_AFTER_MS", -1);
    if (exitAfter >= 0) {
        const int code = envNumber("ZYKVORN_STANDIN_EXIT_CODE", 1);
        QTimer::singleShot(exitAfter, &application, [code] {
            print(stderr, "stand-in core exits as told\n");
            QCoreApplication::exit(code);
        });
    }
    if (!silent && qEnvironmentVariable("ZYKVORN_STANDIN_NO_LISTEN") != u"1") {
        if (!listenOn(socksPort, true, &application) || !listenOn(httpPort, false, &application)) {
            print(stderr, "Failed to start: cannot listen on the inbound ports\n");
            return 23;
        }
    }
    print(stdout, "Xray stand-in started\n");
    return application.exec();
}
