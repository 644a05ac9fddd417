// Subscription addresses downloaded from local HTTP and HTTPS servers: statuses, the
// refusals, the size cap, the time limits, the text check, and encrypted links whose
// address is downloaded.

#include "crypt1_link.h"
#include "import/import_messages.h"
#include "import/subscription_download.h"
#include "import/subscription_import_result.h"
#include "import/vless_profile_import.h"
#include "local_http_server.h"
#include "platform/errors.h"
#include "qstring_stream.h"
#include "run_task.h"
#include "test_pki.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include "flood_http_server.h"
#include "resident_memory.h"
#endif

namespace {

using namespace ImportMessages;
using namespace std::chrono_literals;
using Request = LocalHttpServer::Request;

// Runs the detailed import to completion and returns its result; a failure propagates as an
// exception.
SubscriptionImportResult importFrom(const QString& text, SubscriptionDownloadLimits limits = {})
{
    return TestSupport::runTask(VlessProfileImport::importDetailed(text, limits));
}

// Runs the import and returns its failure; fails the test when it succeeds.
std::exception_ptr failureOf(const QString& text, SubscriptionDownloadLimits limits = {})
{
    // Here a successful import is itself a test failure: the count and the input are reported, and
    // nullptr is returned.
    try {
        const SubscriptionImportResult result = importFrom(text, limits);
        ADD_FAILURE() << "imported " << result.profiles.size() << " profiles from " << text;
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Returns the failure's message only if it is of the expected Kind. Any other std::exception adds
// a test failure and returns empty. A null failure returns empty without adding one, since
// failureOf already reported it.
template <typename Kind> QString messageOf(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const Kind& error) {
        return error.message();
    } catch (const std::exception& other) {
        ADD_FAILURE() << "wrong kind of failure: " << errorText(other);
    }
    return {};
}

// Pumps the event loop in slices of up to 20 ms until the condition holds or the time (3 s by
// default) runs out. It returns quietly either way, so callers check the condition again.
void waitFor(const std::function<bool()>& condition, int milliseconds = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A VLESS REALITY link whose host is nodeN.example, id id-N and name nN, so links for different n
// differ in host and name.
QString vless(int n)
{
    return QStringLiteral("vless://id-%1@node%1.example:443?type=tcp&security=reality&"
                          "pbk=Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ&sid=ab#n%1")
        .arg(n);
}

// Two usable links and one vmess line, which the import is expected to count as one skipped entry.
const QByteArray twoLinks =
    (vless(1) + QStringLiteral("\n") + vless(2) + QStringLiteral("\nvmess://x\n")).toUtf8();

// Status, body and headers are captured by value, so the handler stays valid after this returns;
// every request gets the same reply.
LocalHttpServer::Handler serve(int status, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    return [=](const Request&, QTcpSocket* socket) { LocalHttpServer::reply(socket, status, body, headers); };
}

TEST(SubscriptionDownload, PlainHttpBodyIsImportedWithAMaskedLabel)
{
    QList<Request> seen;
    // Records each request as received, so the method and exact target on the wire can be checked.
    LocalHttpServer server([&](const Request& request, QTcpSocket* socket) {
        seen.append(request);
        LocalHttpServer::reply(socket, 200, twoLinks);
    });
    // A Cyrillic path, a token and a space in the query test both how the request is encoded and
    // how the label is masked.
    const SubscriptionImportResult result =
        importFrom(server.url(QStringLiteral("/sub/абв?token=SECRET&x=a b")));
    ASSERT_EQ(result.profiles.size(), 2);
    EXPECT_EQ(result.skipped, 1);
    // The profiles' label holds only scheme, host and port; the path and token are dropped.
    const QString label = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    EXPECT_EQ(result.profiles[0].source, label);
    EXPECT_EQ(result.profiles[1].source, label);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, QByteArray("GET"));
    // The path goes out as UTF-8 percent escapes and the space as %20, while the token reaches the
    // server unchanged.
    EXPECT_EQ(seen[0].target, QByteArray("/sub/%D0%B0%D0%B1%D0%B2?token=SECRET&x=a%20b"));
}

TEST(SubscriptionDownload, HttpsBodyInBase64OfJsonTakesTheAddressLabel)
{
    trustTestCa();
    // A JSON array of configs whose vless outbound gives the address and user id. It is served
    // Base64-encoded, so the body must be decoded before it is read as JSON.
    const QByteArray json =
        R"([{"outbounds":[{"protocol":"vless","tag":"J","settings":{"vnext":[{"address":"j.example",
        "users":[{"id":"u"}]}]}}]}])";
    LocalHttpServer server(serve(200, json.toBase64()), true);
    const SubscriptionImportResult result = importFrom(server.url(QStringLiteral("/s")));
    ASSERT_EQ(result.profiles.size(), 1);
    // The outbound's tag becomes the profile name.
    EXPECT_EQ(result.profiles[0].name, QStringLiteral("J"));
    EXPECT_EQ(result.profiles[0].source, QStringLiteral("https://127.0.0.1:%1").arg(server.port()));
}

TEST(SubscriptionDownload, UntrustedCertificateFailsWithThePlatformsError)
{
    // The test CA is not trusted here, whatever other tests of this process did.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    // Only the system CAs are kept, which leaves out the test CA that trustTestCa adds.
    QSslConfiguration plain = saved;
    plain.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(plain);
    LocalHttpServer server(serve(200, twoLinks), true);
    const std::exception_ptr failure = failureOf(server.url(QStringLiteral("/s")));
    // Restored right after the import and before any expectation, so a failing check cannot leave
    // this setting for later tests.
    QSslConfiguration::setDefaultConfiguration(saved);
    const QString message = messageOf<PlatformError>(failure);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Сертификату сервера подписки нельзя доверять")))
        << message;
    EXPECT_TRUE(message.contains(QStringLiteral(" Подробности: "))) << message;
    // The handshake fails before any HTTP request is read, so the server counts none.
    EXPECT_EQ(server.requestCount(), 0);
}

// An https address whose port speaks plain HTTP: the handshake meets no TLS at all.
TEST(SubscriptionDownload, HttpsToAPlainServerSaysToCheckTheScheme)
{
    // A plain web server answers the TLS greeting it cannot read with a 400 of its own.
    QTcpServer plain;
    // Port 0 lets the system pick a free port.
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        QTcpSocket* socket = plain.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // The bytes read are the TLS client greeting, which this server discards.
            socket->readAll();
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    const QString message =
        messageOf<PlatformError>(failureOf(QStringLiteral("https://127.0.0.1:%1/s").arg(plain.serverPort())));
    // This matches the DownloadFailure row for a handshake failure with no certificate problem.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось установить защищённое соединение"))) << message;
    EXPECT_TRUE(message.contains(QStringLiteral(" Подробности: "))) << message;
}

TEST(SubscriptionDownload, RedirectsAreFollowed)
{
    trustTestCa();
    LocalHttpServer target(serve(200, twoLinks), true);
    QList<QByteArray> targets;
    LocalHttpServer server(
        [&](const Request& request, QTcpSocket* socket) {
            targets.append(request.target);
            // First a 301 with a relative Location on the same server, then a 302 to an absolute
            // address on the second HTTPS server.
            if (request.target == "/first")
                LocalHttpServer::reply(socket, 301, {}, {{"Location", "/second"}});
            else
                LocalHttpServer::reply(socket, 302, {},
                                       {{"Location", target.url(QStringLiteral("/final")).toUtf8()}});
        },
        true);
    const SubscriptionImportResult result = importFrom(server.url(QStringLiteral("/first")));
    EXPECT_EQ(result.profiles.size(), 2);
    // The label is the address the user gave.
    EXPECT_EQ(result.profiles[0].source, QStringLiteral("https://127.0.0.1:%1").arg(server.port()));
    // The toolkit may send a request again on a fresh connection when the server closes
    // the old one; the order of the chain is what counts.
    ASSERT_GE(targets.size(), 2);
    EXPECT_EQ(targets[0], QByteArray("/first"));
    EXPECT_EQ(targets[1], QByteArray("/second"));
    // The second server must have served the body the import read.
    EXPECT_GE(target.requestCount(), 1);
}

// One row: a response status and whether it must end in an HttpError.
struct StatusCase {
    int status;
    bool httpError;
};

class SubscriptionStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SubscriptionStatus, OutsideTwoHundredsIsAnHttpError)
{
    const int status = GetParam().status;
    LocalHttpServer server(serve(status, "vless://x"));
    const std::exception_ptr failure = failureOf(server.url(QStringLiteral("/s")));
    if (GetParam().httpError) {
        // The HttpError carries the httpStatus text, and errorText adds the "Ошибка HTTP: " prefix
        // for display.
        EXPECT_EQ(messageOf<HttpError>(failure), httpStatus(status));
        EXPECT_EQ(errorText(failure), QStringLiteral("Ошибка HTTP: Подписка ответила HTTP %1.").arg(status));
    } else {
        // The status passes; the body "vless://x" then holds no usable server.
        EXPECT_TRUE(messageOf<FormatError>(failure).startsWith(linksButNoProfile()));
    }
}

// The accepted range is 200 to 299 inclusive: 199 and 300 sit just outside it, 203 and 299 inside.
INSTANTIATE_TEST_SUITE_P(Table, SubscriptionStatus,
                         ::testing::Values(StatusCase{404, true}, StatusCase{500, true},
                                           StatusCase{403, true}, StatusCase{199, true},
                                           StatusCase{300, true}, StatusCase{200, false},
                                           StatusCase{203, false}, StatusCase{299, false}));

TEST(SubscriptionDownload, NoContentPassesTheStatusThenFindsNoProfile)
{
    LocalHttpServer server([](const Request&, QTcpSocket* socket) {
        // A hand-written head with neither a body nor a length; finish closes the connection after
        // it.
        socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
        LocalHttpServer::finish(socket);
    });
    // With an empty body no links are found at all, which gives a different message from
    // linksButNoProfile.
    EXPECT_EQ(messageOf<FormatError>(failureOf(server.url(QStringLiteral("/s")))), noSupportedProfile());
}

TEST(SubscriptionDownload, EncryptTagIsRefusedWhateverItsValueOrCase)
{
    // The header name is matched without regard to case, and even the value "0" is enough to
    // refuse the body.
    for (const QByteArray& name : {QByteArray("encrypt-tag"), QByteArray("Encrypt-Tag")}) {
        LocalHttpServer server(serve(200, twoLinks, {{name, "0"}}));
        EXPECT_EQ(messageOf<FormatError>(failureOf(server.url(QStringLiteral("/s")))), encryptedBody())
            << name.constData();
    }
}

// Qt 6.4 drops a response header whose value is empty before the reply shows it: the
// reply's hasRawHeader, its raw header list and its header pairs all lack it, and the
// network stack offers no other view of the response. So an "encrypt-tag" sent without a
// value cannot be seen, and such a body is read like any other (an encrypted one then
// holds no supported server). This test shows the limit; once a Qt keeps the header, it
// fails, and the empty value joins the table above.
TEST(SubscriptionDownload, QtHidesAHeaderWithAnEmptyValue)
{
    LocalHttpServer server(serve(200, twoLinks, {{"encrypt-tag", ""}, {"x-seen", "0"}}));
    // A bare network manager with no proxy inspects the reply directly, outside the import.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    // The unique_ptr owns the reply and deletes it at the end of the test.
    const std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/s"))))));
    waitFor([&] { return reply->isFinished(); });
    ASSERT_TRUE(reply->isFinished());
    // x-seen was sent with a value and is present, which proves the reply's headers were read at
    // all.
    EXPECT_TRUE(reply->hasRawHeader("x-seen"));
    EXPECT_FALSE(reply->hasRawHeader("encrypt-tag"));
    EXPECT_FALSE(reply->rawHeaderList().contains("encrypt-tag"));

    // The import therefore reads the body.
    EXPECT_EQ(importFrom(server.url(QStringLiteral("/s"))).profiles.size(), 2);
}

TEST(SubscriptionDownload, BodyOfTenMebibytesIsAcceptedOneByteMoreIsNot)
{
    // A link, then a line starting with "#" and filled with 'x' up to exactly 10485760 bytes (10
    // MiB). The test expects the filler to add no profile.
    QByteArray body = vless(1).toUtf8() + "\n#";
    body += QByteArray(10485760 - body.size(), 'x');
    {
        LocalHttpServer server(serve(200, body));
        EXPECT_EQ(importFrom(server.url(QStringLiteral("/s"))).profiles.size(), 1);
    }
    {
        // One byte over the cap is refused with overSizeLimit.
        LocalHttpServer server(serve(200, body + "x"));
        EXPECT_EQ(messageOf<FormatError>(failureOf(server.url(QStringLiteral("/s")))), overSizeLimit());
    }
}

TEST(SubscriptionDownload, AnnouncedLengthOverTheCapIsRefusedBeforeTheBody)
{
    // The head announces one byte more than the cap, and no body byte follows: only the
    // announcement can end the download before the body's time limit.
    LocalHttpServer server([](const Request&, QTcpSocket* socket) {
        // No body byte is ever written, and the socket is left open.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 10485761\r\n\r\n");
        socket->flush();
    });
    // The body limit is 5 s, so a refusal before then can only come from the announced length.
    EXPECT_EQ(messageOf<FormatError>(failureOf(server.url(QStringLiteral("/s")), {.body = 5s})),
              overSizeLimit());
    // The server counts the peer closing its side, which shows the import ended the connection
    // itself.
    waitFor([&] { return server.droppedByPeer() == 1; });
    EXPECT_EQ(server.droppedByPeer(), 1);
}

// The process's resident memory is read from /proc.
#ifdef Q_OS_LINUX
TEST(SubscriptionDownload, OverLimitBodyFromAFastServerIsNotHeldBeyondTheCap)
{
    // A first download brings the network stack to its idle size.
    {
        // The warm-up result is thrown away; only its effect on memory is wanted.
        LocalHttpServer warmUp(serve(200, twoLinks));
        importFrom(warmUp.url(QStringLiteral("/s")));
    }
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: the peak says nothing here";
#endif
    FloodHttpServer server;
    ASSERT_NE(server.port(), 0);
    // The peak is reset after the warm-up, so it covers only the flood download.
    if (!ResidentMemory::resetPeak())
        GTEST_SKIP() << "this system does not let a process reset its peak resident set";
    const qint64 idle = ResidentMemory::currentKilobytes();
    EXPECT_EQ(messageOf<FormatError>(failureOf(server.url())), overSizeLimit());
    // Both readings are in KiB, so the bound of 20 * 1024 is 20 MiB above idle.
    const qint64 held = ResidentMemory::peakKilobytes() - idle;
    // The 10 MiB read up to the cap, one read buffer and the pieces in passing.
    EXPECT_LE(held, 20 * 1024) << "peak " << held / 1024 << " MiB above idle; the server sent "
                               << server.sent() / 1048576 << " MiB";
}
#endif

TEST(SubscriptionDownload, EndlessBodyIsAbandonedEarly)
{
    // The server offers 64 MiB without announcing a length, in 64 KiB pieces, writing the
    // next only when the last has gone.
    constexpr qint64 offered = 64 * 1024 * 1024;
    qint64 written = 0;
    bool dropped = false;
    // The head has no Content-Length, so only the size cap can end the download.
    LocalHttpServer server([&](const Request&, QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const QByteArray piece(64 * 1024, 'x');
        // A new 64 KiB piece goes out only once the previous one has left the socket buffer, so
        // written tracks what was actually sent rather than what was queued.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [&, socket, piece] {
            if (socket->bytesToWrite() == 0 && written < offered) {
                written += piece.size();
                socket->write(piece);
            }
        });
        // Set when the client closes the connection.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [&] { dropped = true; });
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(messageOf<FormatError>(failureOf(server.url(QStringLiteral("/s")))), overSizeLimit());
    // The download must end well within 15 s, long before 64 MiB could have been read.
    EXPECT_LT(clock.elapsed(), 15000);
    waitFor([&] { return dropped; });
    EXPECT_TRUE(dropped);
    EXPECT_EQ(server.droppedByPeer(), 1);
    // Fewer than 32 MiB sent shows the client stopped soon after the cap. More than 6 MiB (the 10
    // MiB cap less 4 MiB for data still in buffers) shows it read up to the cap.
    EXPECT_LT(written, offered / 2);
    EXPECT_GT(written, 10485760 - 4 * 1024 * 1024); // it did read up to the cap
}

TEST(SubscriptionDownload, ServerTooSlowForTheHead)
{
    // The handler writes nothing, so only the head limit can end the wait.
    LocalHttpServer server([](const Request&, QTcpSocket*) {}); // reads the request, never answers
    QElapsedTimer clock;
    clock.start();
    const QString message =
        messageOf<PlatformError>(failureOf(server.url(QStringLiteral("/s")), {.head = 300ms}));
    // The limit is printed in seconds, so 300 ms shows as 0.3.
    EXPECT_EQ(message, QStringLiteral("Сервер подписки не прислал ответ за 0.3 с."));
    // The wait must end well within 4 s, which shows that the 300 ms limit, not some longer one,
    // ended it.
    EXPECT_LT(clock.elapsed(), 4000);
    waitFor([&] { return server.droppedByPeer() == 1; });
    EXPECT_EQ(server.droppedByPeer(), 1);
}

TEST(SubscriptionDownload, ServerTooSlowForTheBody)
{
    LocalHttpServer server([](const Request&, QTcpSocket* socket) {
        // The head announces 1000 bytes, but only 9 follow and the socket stays open. The head
        // limit is therefore met, and the body limit expires.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nvless://a");
        socket->flush();
    });
    QElapsedTimer clock;
    clock.start();
    const QString message =
        messageOf<PlatformError>(failureOf(server.url(QStringLiteral("/s")), {.head = 5s, .body = 300ms}));
    EXPECT_EQ(message, QStringLiteral("Тело подписки не получено полностью за 0.3 с."));
    EXPECT_LT(clock.elapsed(), 4000);
    waitFor([&] { return server.droppedByPeer() == 1; });
    EXPECT_EQ(server.droppedByPeer(), 1);
}

// A TCP server that accepts and then says nothing: a TLS handshake with it never ends.
class SilentServer {
public:
    // Port 0 picks a free port. Nothing takes the pending connections, so no byte is ever sent
    // back.
    SilentServer() { m_server.listen(QHostAddress::LocalHost, 0); }
    QString httpsUrl() const { return QStringLiteral("https://127.0.0.1:%1/s").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

TEST(SubscriptionDownload, ConnectionThatNeverCompletesHitsTheConnectLimit)
{
    SilentServer server;
    // The shorter limit decides the message. Here connect is 300 ms and open is 10 s, so the
    // connect limit fires first.
    const QString message =
        messageOf<PlatformError>(failureOf(server.httpsUrl(), {.connect = 300ms, .open = 10s}));
    EXPECT_EQ(message, QStringLiteral("Сервер подписки не принял соединение за 0.3 с."));
}

TEST(SubscriptionDownload, RequestThatNeverOpensHitsTheOpenLimit)
{
    SilentServer server;
    // Reversed: the 300 ms open limit fires while the 10 s connect limit is still running.
    const QString message =
        messageOf<PlatformError>(failureOf(server.httpsUrl(), {.connect = 10s, .open = 300ms}));
    EXPECT_EQ(message, QStringLiteral("Запрос подписки не открылся за 0.3 с."));
}

TEST(SubscriptionDownload, MalformedUtf8IsAPlatformError)
{
    // The bodies are invalid UTF-8: a stray 0xff, an overlong two-byte NUL, an encoded surrogate,
    // a code point above U+10FFFF, and a sequence cut short at the end.
    for (const QByteArray& body :
         {QByteArray("vless://a\xff"), QByteArray("\xc0\x80"), QByteArray("\xed\xa0\x80"),
          QByteArray("\xf4\x90\x80\x80"), QByteArray("ok \xe2\x82")}) {
        LocalHttpServer server(serve(200, body));
        EXPECT_EQ(messageOf<PlatformError>(failureOf(server.url(QStringLiteral("/s")))),
                  QStringLiteral("Тело подписки не является корректным текстом UTF-8."))
            << body.toHex().constData();
    }
}

TEST(SubscriptionDownload, ByteOrderMarkOfTheBodyIsDropped)
{
    // EF BB BF is the UTF-8 byte order mark; in front of the body, it must not spoil the first
    // link.
    LocalHttpServer server(serve(200, "\xEF\xBB\xBF" + twoLinks));
    EXPECT_EQ(importFrom(server.url(QStringLiteral("/s"))).profiles.size(), 2);
}

TEST(SubscriptionDownload, ConnectionDroppedMidBodyIsAPlatformError)
{
    LocalHttpServer server([](const Request&, QTcpSocket* socket) {
        // Announces 1000 bytes, sends one link and closes; the short body fails rather than
        // importing the link it holds.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + vless(1).toUtf8());
        LocalHttpServer::finish(socket);
    });
    EXPECT_FALSE(messageOf<PlatformError>(failureOf(server.url(QStringLiteral("/s")))).isEmpty());
}

TEST(SubscriptionDownload, RefusedConnectionIsAPlatformError)
{
    quint16 port = 0;
    {
        // Listens on a free port and releases it at the end of the block, so a connection to that
        // port is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    const QString message =
        messageOf<PlatformError>(failureOf(QStringLiteral("http://127.0.0.1:%1/s").arg(port)));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Сервер подписки отказал в соединении."))) << message;
    EXPECT_TRUE(message.contains(QStringLiteral(" Подробности: "))) << message;
}

TEST(SubscriptionDownload, NeverGoesThroughAProxy)
{
    // Even with an application-wide proxy (as when the client's own proxy is on) the
    // request goes straight to the server.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
    // Both Qt's application proxy and the http_proxy variable point to loopback port 9. A request
    // sent through either would go there instead of to the test server.
    qputenv("http_proxy", "http://127.0.0.1:9");
    LocalHttpServer server(serve(200, twoLinks));
    const SubscriptionImportResult result = importFrom(server.url(QStringLiteral("/s")));
    // Both are reset before the checks, so no later test inherits them.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    qunsetenv("http_proxy");
    EXPECT_EQ(result.profiles.size(), 2);
}

TEST(SubscriptionDownload, ConnectionIsClosedWhenTheCallEnds)
{
    // A keep-alive answer: only the client closing its side ends the connection.
    LocalHttpServer server([](const Request&, QTcpSocket* socket) {
        // With keep-alive and an exact length, the server never closes the connection itself.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(twoLinks.size()) +
                      "\r\nConnection: keep-alive\r\n\r\n" + twoLinks);
    });
    EXPECT_EQ(importFrom(server.url(QStringLiteral("/s"))).profiles.size(), 2);
    // droppedByPeer reaching 1 shows the client closed the connection once the import returned.
    waitFor([&] { return server.droppedByPeer() == 1; });
    EXPECT_EQ(server.droppedByPeer(), 1);
}

TEST(SubscriptionDownload, CompressedBodyIsExpanded)
{
    // qCompress puts a 4-byte length before the zlib stream. Dropping it leaves the raw zlib data
    // that HTTP deflate carries.
    const QByteArray zlib = qCompress(twoLinks).mid(4); // a zlib stream without Qt's length prefix
    LocalHttpServer server(serve(200, zlib, {{"Content-Encoding", "deflate"}}));
    EXPECT_EQ(importFrom(server.url(QStringLiteral("/s"))).profiles.size(), 2);
}

// --- encrypted links whose address is downloaded ----------------------------------------

TEST(SubscriptionDownload, Crypt1AddressIsDownloaded)
{
    LocalHttpServer server(serve(200, twoLinks));
    // The sealed link holds the address with its token and a group name; the import opens it and
    // downloads that address.
    const SubscriptionImportResult result =
        importFrom(Crypt1Link::forUrl(server.url(QStringLiteral("/s?token=T")), QStringLiteral("Группа")));
    ASSERT_EQ(result.profiles.size(), 2);
    // With more than one profile, each keeps the name from its own link fragment.
    EXPECT_EQ(result.profiles[0].name, QStringLiteral("n1")); // two profiles: no renaming
    // The token in the sealed address is masked in the label, just as for a pasted address.
    EXPECT_EQ(result.profiles[0].source, QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    EXPECT_EQ(result.skipped, 1);
}

TEST(SubscriptionDownload, Crypt1RenamesTheOnlyDownloadedProfile)
{
    // The same link twice: one profile is kept and the repeat is counted as skipped.
    LocalHttpServer server(serve(200, "vless://u@h.example?type=tcp\nvless://u@h.example?type=tcp"));
    const SubscriptionImportResult result =
        importFrom(Crypt1Link::forUrl(server.url(QStringLiteral("/s")), QStringLiteral("Группа")));
    ASSERT_EQ(result.profiles.size(), 1);
    // A lone downloaded profile takes the name sealed in the link.
    EXPECT_EQ(result.profiles[0].name, QStringLiteral("Группа"));
    EXPECT_EQ(result.skipped, 1);
}

TEST(SubscriptionDownload, Crypt1InnerHttpErrorIsWrapped)
{
    LocalHttpServer server(serve(404, {}));
    const std::exception_ptr failure = failureOf(Crypt1Link::forUrl(server.url(QStringLiteral("/gone"))));
    // The inner HttpError becomes a FormatError. Its message is the crypt1 prefix followed by the
    // inner error's display text, with that error's own kind prefix included.
    EXPECT_EQ(messageOf<FormatError>(failure),
              QStringLiteral("Не удалось расшифровать локальную Yuxo crypt1 ссылку: Ошибка HTTP: Подписка "
                             "ответила HTTP 404."));
    // For display, the outer FormatError's prefix goes in front as well.
    EXPECT_EQ(errorText(failure),
              QStringLiteral("Неверный формат: Не удалось расшифровать локальную Yuxo crypt1 "
                             "ссылку: Ошибка HTTP: Подписка ответила HTTP 404."));
}

TEST(SubscriptionDownload, Crypt1InnerTimeoutIsWrappedButItsRefusalsAreNot)
{
    LocalHttpServer silent([](const Request&, QTcpSocket*) {});
    // The head times out after 200 ms. The platform text comes back as a FormatError, directly
    // after the crypt1 prefix.
    const QString wrapped = messageOf<FormatError>(
        failureOf(Crypt1Link::forUrl(silent.url(QStringLiteral("/s"))), {.head = 200ms}));
    EXPECT_EQ(wrapped, crypt1Failed() + QStringLiteral("Сервер подписки не прислал ответ за 0.2 с."));

    LocalHttpServer tagged(serve(200, twoLinks, {{"encrypt-tag", "1"}}));
    // A refused encrypted body is passed through unchanged, with no crypt1 prefix.
    EXPECT_EQ(messageOf<FormatError>(failureOf(Crypt1Link::forUrl(tagged.url(QStringLiteral("/s"))))),
              encryptedBody());
}

// What providers' panels say in the headers, read from a local HTTPS server: each header
// form, and what is kept of it. A header that cannot be read is named in the problems,
// never with its value, and never fails the import.
struct HeaderCase {
    // The name becomes the generated test's name. Any field a row leaves unset stays empty or
    // zero, meaning nothing is expected for it.
    const char* name;
    QList<QPair<QByteArray, QByteArray>> headers{};
    std::optional<SubscriptionUsage> usage{};
    QString title{};
    std::optional<int> interval{};
    // The number of headerProblems entries expected, one for each header that could not be read.
    int problems = 0;
};

class SubscriptionHeaderForms : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(SubscriptionHeaderForms, AreReadIntoTheSubscriptionsFacts)
{
    trustTestCa();
    const HeaderCase& c = GetParam();
    LocalHttpServer server(serve(200, twoLinks, c.headers), true);
    const SubscriptionImportResult result = importFrom(server.url(QStringLiteral("/sub?token=SECRET")));
    // Every row must still import the two usable profiles of twoLinks.
    ASSERT_EQ(result.profiles.size(), 2) << "a header never fails the import";
    EXPECT_EQ(result.facts.usage, c.usage);
    EXPECT_EQ(result.facts.title, c.title);
    EXPECT_EQ(result.facts.updateIntervalHours, c.interval);
    EXPECT_EQ(result.headerProblems.size(), c.problems) << result.headerProblems.join(u'\n');
    // A problem may name a header, but it must never quote any value that header was sent with.
    for (const QString& problem : result.headerProblems) {
        for (const auto& header : c.headers)
            EXPECT_FALSE(problem.contains(QString::fromUtf8(header.second))) << problem;
    }
}

// Ten repeats of a 10-character word make 100 characters, past the 64-character cap.
const QByteArray kLongTitle = QByteArray("Провайдер ").repeated(10);

// Usage members may come in any order and case; missing ones read as 0 and unknown ones are
// ignored. Values up to INT64_MAX are kept, but 2^64, non-numbers, negatives, fractions, a missing
// "=", a repeat or no known member leave no usage and one problem. Titles come plain or after
// "base64:", with control characters stripped, trimmed, and cut to 64 characters. A bad title
// falls back to the file name, whose folders are dropped and whose filename* form wins. The
// interval must be 1 to 168 whole hours.
INSTANTIATE_TEST_SUITE_P(
    Table, SubscriptionHeaderForms,
    ::testing::Values(
        HeaderCase{"all_four",
                   {{"subscription-userinfo", "upload=1073741824; download=2147483648; total=107374182400; "
                                              "expire=1799999999"}},
                   SubscriptionUsage{1073741824, 2147483648, 107374182400, 1799999999}},
        HeaderCase{"reordered_without_blanks_any_case",
                   {{"Subscription-Userinfo", "EXPIRE=0;total=0;download=5;upload=7;"}},
                   SubscriptionUsage{7, 5, 0, 0}},
        HeaderCase{
            "members_missing", {{"subscription-userinfo", "download=100"}}, SubscriptionUsage{0, 100, 0, 0}},
        HeaderCase{
            "unknown_members_ignored",
            {{"subscription-userinfo", "upload=1; download=2; total=3; expire=4; reset=monthly; x=y z"}},
            SubscriptionUsage{1, 2, 3, 4}},
        HeaderCase{"huge_but_within_63_bits",
                   {{"subscription-userinfo",
                     "upload=9223372036854775807; download=9223372036854775807; total=9223372036854775807"}},
                   SubscriptionUsage{INT64_MAX, INT64_MAX, INT64_MAX, 0}},
        HeaderCase{"beyond_63_bits",
                   {{"subscription-userinfo", "upload=1; total=18446744073709551616"}},
                   {},
                   {},
                   {},
                   1},
        HeaderCase{"not_a_number", {{"subscription-userinfo", "upload=abc; total=1"}}, {}, {}, {}, 1},
        HeaderCase{"negative", {{"subscription-userinfo", "upload=-1; total=10"}}, {}, {}, {}, 1},
        HeaderCase{"fraction", {{"subscription-userinfo", "upload=1.5; total=10"}}, {}, {}, {}, 1},
        HeaderCase{
            "member_without_value_sign", {{"subscription-userinfo", "upload 5; total=10"}}, {}, {}, {}, 1},
        HeaderCase{"repeated_member", {{"subscription-userinfo", "total=1; total=2"}}, {}, {}, {}, 1},
        HeaderCase{"no_known_member", {{"subscription-userinfo", "token=SECRET"}}, {}, {}, {}, 1},
        HeaderCase{"title_plain_utf8", {{"profile-title", "Мой VPN"}}, {}, QStringLiteral("Мой VPN")},
        HeaderCase{"title_base64",
                   {{"profile-title", "base64:" + QByteArray("Семья 🚀").toBase64()}},
                   {},
                   QStringLiteral("Семья 🚀")},
        HeaderCase{"title_without_control_characters",
                   {{"profile-title", "base64:" + QByteArray("  Line\nBreak\tTab\x7f  ").toBase64()}},
                   {},
                   QStringLiteral("LineBreakTab")},
        HeaderCase{"title_cut_to_64",
                   {{"profile-title", kLongTitle}},
                   {},
                   QString::fromUtf8(kLongTitle).left(64).trimmed()},
        HeaderCase{
            "title_bad_base64_falls_back_to_the_file_name",
            {{"profile-title", "base64:***"}, {"content-disposition", "attachment; filename=\"sub.txt\""}},
            {},
            QStringLiteral("sub.txt")},
        HeaderCase{"file_name_quoted_with_folders",
                   {{"content-disposition", "attachment; filename=\"../../etc/My; Sub.txt\""}},
                   {},
                   QStringLiteral("My; Sub.txt")},
        HeaderCase{"file_name_extended_wins",
                   {{"content-disposition",
                     "attachment; filename=\"plain.txt\"; filename*=UTF-8''%D0%9C%D0%BE%D1%8F%20%D0%BF.txt"}},
                   {},
                   QStringLiteral("Моя п.txt")},
        HeaderCase{"title_wins_over_file_name",
                   {{"content-disposition", "attachment; filename=file.txt"}, {"profile-title", "Title"}},
                   {},
                   QStringLiteral("Title")},
        HeaderCase{"interval", {{"profile-update-interval", "6"}}, {}, {}, 6},
        HeaderCase{"interval_bounds", {{"profile-update-interval", " 168 "}}, {}, {}, 168},
        HeaderCase{"interval_zero", {{"profile-update-interval", "0"}}, {}, {}, {}, 1},
        HeaderCase{"interval_too_long", {{"profile-update-interval", "169"}}, {}, {}, {}, 1},
        HeaderCase{"interval_not_whole", {{"profile-update-interval", "1.5"}}, {}, {}, {}, 1},
        HeaderCase{"none", {}, {}, {}, {}, 0}),
    [](const ::testing::TestParamInfo<HeaderCase>& param) { return std::string(param.param.name); });

} // namespace
