// Time and peak memory of importDetailed on the largest bodies it takes: (a) a link list
// of about ten megabytes, (b) a link list in Base64 just under the limit, (c) an Xray
// configuration with 5000 vless outbounds. Each holds 5000 distinct servers. And the
// memory held by (d) a download that is refused for its size.
//
// Counters: body_MB is the body in UTF-8; peak_extra_MB is how far the resident set
// rose above its size just before the import (the body already in memory as text);
// peak_ratio is peak_extra_MB over body_MB.

#include "flood_http_server.h"
#include "import/import_messages.h"
#include "import/subscription_body.h"
#include "import/subscription_import_result.h"
#include "import/vless_profile_import.h"
#include "platform/errors.h"
#include "resident_memory.h"
#include "run_task.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr int distinct = 5000;

QString vless(int n)
{
    return QStringLiteral(
               "vless://%1-7c1e-4b5a-9f3d-0a1b2c3d4e5f@node-%2.provider-example.net:%3?type=tcp&"
               "security=reality&pbk=Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ&sid=6ba85179e30d4fc2&"
               "sni=www.cloud-front-%2.example.com&fp=chrome&flow=xtls-rprx-vision#%F0%9F%87%A9%F0%9F%87%AA"
               "%20Node%20%2")
        .arg(n, 8, 16, QLatin1Char('0'))
        .arg(n)
        .arg(20000 + n % 40000);
}

// Distinct links with their repeats, vmess, trojan and ss lines and comments, in the
// proportions 3 : 1 : 1 (links : other schemes : comments), up to the given size.
QString linkList(qint64 maxBytes)
{
    QString text;
    qint64 bytes = 0;
    for (int line = 0;; ++line) {
        QString next;
        switch (line % 5) {
        case 0:
        case 1:
        case 2:
            next = vless((line / 5 * 3 + line % 5) % distinct);
            break;
        case 3: {
            static const char* schemes[] = {"vmess://", "trojan://", "ss://"};
            next = QString::fromLatin1(schemes[line / 5 % 3]) +
                   QStringLiteral("eyJ2IjoiMiIsInBzIjoiTm9kZSIsImFkZCI6Im5vZGUuZXhhbXBsZS5uZXQiLCJwb3J0IjoiND"
                                  "QzIiwiaWQiOiI3") +
                   QString::number(line);
            break;
        }
        default:
            next =
                QStringLiteral("# provider comment line %1: servers are refreshed every six hours").arg(line);
        }
        next += u'\n';
        if (bytes + next.size() > maxBytes)
            break;
        bytes += next.size();
        text += next;
    }
    return text;
}

QString xrayConfiguration()
{
    QString outbounds;
    for (int n = 0; n < distinct; ++n) {
        if (n > 0)
            outbounds += QStringLiteral(",\n");
        outbounds += QStringLiteral(R"(    {
      "tag": "node-%1",
      "protocol": "vless",
      "settings": {"vnext": [{"address": "node-%1.provider-example.net", "port": %2,
        "users": [{"id": "%3-7c1e-4b5a-9f3d-0a1b2c3d4e5f", "encryption": "none", "flow": ""}]}]},
      "streamSettings": {"network": "xhttp", "security": "reality",
        "realitySettings": {"serverName": "www.cloud-front-%1.example.com", "fingerprint": "chrome",
          "publicKey": "Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ", "shortId": "6ba85179e30d4fc2"},
        "xhttpSettings": {"path": "/xh-%1", "mode": "auto"}}
    })")
                         .arg(n)
                         .arg(20000 + n)
                         .arg(n, 8, 16, QLatin1Char('0'));
    }
    return QStringLiteral("{\n  \"log\": {\"loglevel\": \"warning\"},\n  \"outbounds\": [\n") + outbounds +
           QStringLiteral(",\n    {\"protocol\": \"freedom\", \"tag\": \"direct\"}\n  ]\n}\n");
}

SubscriptionImportResult importOnce(const QString& body)
{
    return TestSupport::runTask(VlessProfileImport::importDetailed(body));
}

// Whether the download was refused for the size cap.
bool refusedOverLimit(const QString& address)
{
    try {
        importOnce(address);
    } catch (const FormatError& error) {
        return error.message() == ImportMessages::overSizeLimit();
    } catch (const std::exception&) {
    }
    return false;
}

void run(benchmark::State& state, const QString& body)
{
    const double bodyMegabytes = static_cast<double>(SubscriptionBody::utf8Length(body)) / 1048576.0;
    if (SubscriptionBody::utf8Length(body) > SubscriptionBody::maxTextBytes) {
        state.SkipWithError("body over the limit");
        return;
    }

    // One measured import for memory, outside the timed loop.
    if (!ResidentMemory::resetPeak()) {
        state.SkipWithError("cannot reset the peak resident set");
        return;
    }
    const qint64 before = ResidentMemory::currentKilobytes();
    qsizetype profiles = importOnce(body).profiles.size();
    const qint64 peak = ResidentMemory::peakKilobytes();
    if (profiles != distinct) {
        state.SkipWithError("wrong number of profiles");
        return;
    }

    for (auto _ : state) {
        SubscriptionImportResult result = importOnce(body);
        benchmark::DoNotOptimize(result);
    }
    const double extra = static_cast<double>(peak - before) / 1024.0;
    state.counters["body_MB"] = bodyMegabytes;
    state.counters["peak_extra_MB"] = extra;
    state.counters["peak_ratio"] = extra / bodyMegabytes;
}

const QString& listBody()
{
    static const QString body = linkList(10 * 1000 * 1000);
    return body;
}

const QString& base64Body()
{
    // Base64 makes four bytes of three: the list is cut so that its Base64 fits the limit.
    static const QString body =
        QString::fromLatin1(linkList(SubscriptionBody::maxTextBytes / 4 * 3 - 64).toUtf8().toBase64());
    return body;
}

const QString& jsonBody()
{
    static const QString body = xrayConfiguration();
    return body;
}

void linkListBody(benchmark::State& state)
{
    run(state, listBody());
}
void base64ListBody(benchmark::State& state)
{
    run(state, base64Body());
}
void xrayJsonBody(benchmark::State& state)
{
    run(state, jsonBody());
}

// (d) A subscription address whose server pushes an endless body without announcing its
// length, as fast as the connection takes it. Counters: peak_extra_MB is how far the
// resident set rose above its size before the call; server_sent_MB what the server
// got rid of (the rest of it waits in the system's socket buffers, not in the client).
void overLimitDownload(benchmark::State& state)
{
    // A first download brings the network stack to its idle size.
    {
        FloodHttpServer warmUp;
        refusedOverLimit(warmUp.url());
    }
    double extra = 0;
    double sent = 0;
    for (auto _ : state) {
        FloodHttpServer server;
        if (server.port() == 0 || !ResidentMemory::resetPeak()) {
            state.SkipWithError("cannot listen or reset the peak resident set");
            return;
        }
        const qint64 before = ResidentMemory::currentKilobytes();
        if (!refusedOverLimit(server.url())) {
            state.SkipWithError("the body was not refused for its size");
            return;
        }
        extra = static_cast<double>(ResidentMemory::peakKilobytes() - before) / 1024.0;
        sent = static_cast<double>(server.sent()) / 1048576.0;
    }
    state.counters["peak_extra_MB"] = extra;
    state.counters["server_sent_MB"] = sent;
}

BENCHMARK(linkListBody)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(base64ListBody)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(xrayJsonBody)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(overLimitDownload)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace
