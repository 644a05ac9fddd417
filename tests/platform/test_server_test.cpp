// The test stand's own HTTP server, checked once with the real curl so that the tests
// built on it can trust it.

#include "local_http_server.h"
#include "test_pki.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Pumps the event loop while curl runs, so that a LocalHttpServer on this thread can answer; a
// blocking wait would leave the request unserved. CURL_CA_BUNDLE is set only when a CA file is
// given. If curl cannot start, the state is NotRunning at once and the result is empty.
QByteArray curl(const QStringList& arguments, const QString& caFile = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!caFile.isEmpty())
        environment.insert(QStringLiteral("CURL_CA_BUNDLE"), caFile);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("curl"), arguments);
    while (process.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return process.readAllStandardOutput();
}

TEST(LocalHttpServer, AnswersPlainAndTlsRequestsFromCurl)
{
    for (bool tls : {false, true}) {
        LocalHttpServer server(
            [](const LocalHttpServer::Request& request, QTcpSocket* socket) {
                LocalHttpServer::reply(socket, 200, request.method + " " + request.target);
            },
            tls);
        const QByteArray body =
            curl({"--silent", "--noproxy", "*", server.url("/path?q=1")}, testPki().caFile);
        EXPECT_EQ(body, QByteArray("GET /path?q=1")) << "tls " << tls;
        // Each round builds a fresh server, so each should see exactly one request.
        EXPECT_EQ(server.requestCount(), 1);
    }
}

} // namespace
