// Loading and saving a settings.json that holds 5000 servers (target: at most 30 ms
// each). The load also reports simdjson_ms, the median of one-shot simdjson DOM parses of
// the same file, and vs_simdjson, the load's mean time over it.

#include "model/store.h"
#include "peak_memory.h"
#include "simdjson_baseline.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <simdjson.h>
#include <vector>

namespace {

// Builds 5000 profiles. Odd indexes use tcp and even ones xhttp, every fourth carries an http
// header in its tcp settings, and ports cycle through 443 to 542. The uuid ends in the index
// padded with zeros to 12 digits, so index 7 ends in 000000000007.
AppSettings fiveThousandProfiles()
{
    AppSettings settings;
    // The list is emptied first, so the file holds exactly the generated 5000 whatever a default
    // AppSettings contains.
    settings.profiles.clear();
    for (int i = 0; i < 5000; ++i) {
        Json tcp = Json::object();
        if (i % 4 == 0)
            tcp["header"] = Json::object({{"type", "http"}});
        settings.profiles.append(
            VlessProfile{.name = QStringLiteral("Узел %1 · Нидерланды").arg(i),
                         .server = QStringLiteral("node-%1.example.net").arg(i),
                         .port = 443 + i % 100,
                         .uuid = QStringLiteral("5f0c1d2e-3a4b-4c5d-8e9f-%1").arg(i, 12, 10, QChar(u'0')),
                         .network = i % 2 ? QStringLiteral("tcp") : QStringLiteral("xhttp"),
                         .tcpSettings = tcp,
                         .serverName = QStringLiteral("cdn.example.com"),
                         .publicKey = QStringLiteral("Zm9vYmFyYmF6cXV4cXV1eGNvcmdlZ3JhdWx0MTIzNDU2"),
                         .shortId = QStringLiteral("0123abcd"),
                         .source = QStringLiteral("https://sub.example.com"),
                         .subscriptionGroupId = QStringLiteral("AbCdEfGhIjKlMnOpQrStUv")});
    }
    // One Cyrillic domain, so non-ASCII text is written and read back as well.
    settings.directDomains = {QStringLiteral("example.org"), QStringLiteral("пример.рф")};
    return settings;
}

// Each iteration saves the same 5000 profiles again.
void BM_SaveSettings(benchmark::State& state)
{
    QTemporaryDir dir;
    // The variable points at a temporary directory that is deleted when dir goes out of scope; the
    // variable itself stays set afterwards.
    qputenv("APPDATA", dir.path().toUtf8());
    const AppSettings settings = fiveThousandProfiles();
    for (auto _ : state)
        Store::saveNow(settings);
    // The peak covers the whole process so far, including any benchmark that ran earlier in the
    // same program.
    state.counters["peak_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_SaveSettings)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LoadSettings(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    // The file is written once; every iteration then loads the same bytes.
    Store::saveNow(fiveThousandProfiles());
    QFile file(Store::settingsFile());
    // The baseline is taken once, before the loop, from the very bytes the load reads.
    const double simdjsonMs = file.open(QIODevice::ReadOnly) ? simdjsonMilliseconds(file.readAll()) : 0;
    // The load is timed with its own clock, so the ratio below uses only the load calls and none
    // of the loop's bookkeeping.
    std::chrono::steady_clock::duration loadTime{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        AppSettings loaded = Store::loadNow();
        // Using the size keeps the compiler from discarding the load.
        benchmark::DoNotOptimize(loaded.profiles.size());
        loadTime += std::chrono::steady_clock::now() - start;
    }
    state.counters["peak_MB"] = peakResidentMegabytes();
    state.counters["simdjson_ms"] = simdjsonMs;
    // For example, a total of 100 ms over 5 iterations against a 4 ms parse gives 100 / 5 / 4 = 5.
    state.counters["vs_simdjson"] =
        milliseconds(loadTime) / static_cast<double>(state.iterations()) / simdjsonMs;
}
BENCHMARK(BM_LoadSettings)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
