// Time and peak memory of importDetailed on bodies of the largest size it takes, each
// just under the 10 MiB limit and each holding 5000 distinct servers with repeats: (a) a
// link list, (b) a link list in Base64, (c) an Xray configuration whose outbounds repeat
// the 5000 servers (about 17 700 outbounds). Targets: at most 100 ms median and a peak of
// at most 8 times the body each; the Xray body within 3 times a bare simdjson parse.
// And (d): the memory held by a download that is refused for its size.
//
// Counters: body_MB is the body in UTF-8; peak_extra_MB is how far the resident set
// rose above its size just before the import (the body already in memory as text);
// peak_ratio is peak_extra_MB over body_MB. simdjson_ms is the median of one-shot
// simdjson DOM parses of the same UTF-8 bytes, taken just before the timed loop, and
// vs_simdjson the import's mean time in the loop over it.

#include "flood_http_server.h"
#include "import/import_messages.h"
#include "import/subscription_body.h"
#include "import/subscription_import_result.h"
#include "import/vless_profile_import.h"
#include "platform/errors.h"
#include "resident_memory.h"
#include "run_task.h"
#include "simdjson_baseline.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <simdjson.h>
#include <string>
#include <vector>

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

// Outbounds of the 5000 servers in turn, repeated until the configuration nearly
// reaches the given size.
QString xrayConfiguration(qint64 maxBytes)
{
    const QString head = QStringLiteral("{\n  \"log\": {\"loglevel\": \"warning\"},\n  \"outbounds\": [\n");
    const QString tail = QStringLiteral("    {\"protocol\": \"freedom\", \"tag\": \"direct\"}\n  ]\n}\n");
    QString text = head;
    for (int i = 0;; ++i) {
        const int n = i % distinct;
        const QString outbound = QStringLiteral(R"(    {
      "tag": "node-%1",
      "protocol": "vless",
      "settings": {"vnext": [{"address": "node-%1.provider-example.net", "port": %2,
        "users": [{"id": "%3-7c1e-4b5a-9f3d-0a1b2c3d4e5f", "encryption": "none", "flow": ""}]}]},
      "streamSettings": {"network": "xhttp", "security": "reality",
        "realitySettings": {"serverName": "www.cloud-front-%1.example.com", "fingerprint": "chrome",
          "publicKey": "Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ", "shortId": "6ba85179e30d4fc2"},
        "xhttpSettings": {"path": "/xh-%1", "mode": "auto"}}
    },
)")
                                     .arg(n)
                                     .arg(20000 + n)
                                     .arg(n, 8, 16, QLatin1Char('0'));
        if (text.size() + outbound.size() + tail.size() > maxBytes)
            break;
        text += outbound;
    }
    return text + tail;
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

    const double simdjsonMs = simdjsonMilliseconds(body.toUtf8());
    std::chrono::steady_clock::duration importTime{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SubscriptionImportResult result = importOnce(body);
        benchmark::DoNotOptimize(result);
        importTime += std::chrono::steady_clock::now() - start;
    }
    const double extra = static_cast<double>(peak - before) / 1024.0;
    state.counters["body_MB"] = bodyMegabytes;
    state.counters["peak_extra_MB"] = extra;
    state.counters["peak_ratio"] = extra / bodyMegabytes;
    state.counters["simdjson_ms"] = simdjsonMs;
    state.counters["vs_simdjson"] =
        milliseconds(importTime) / static_cast<double>(state.iterations()) / simdjsonMs;
}

const QString& listBody()
{
    static const QString body = linkList(SubscriptionBody::maxTextBytes);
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
    static const QString body = xrayConfiguration(SubscriptionBody::maxTextBytes);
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

BENCHMARK(linkListBody)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(base64ListBody)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(xrayJsonBody)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(overLimitDownload)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace
