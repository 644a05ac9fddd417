// Loading and saving a settings.json that holds 5000 servers.

#include "model/store.h"
#include "peak_memory.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

AppSettings fiveThousandProfiles()
{
    AppSettings settings;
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
    settings.directDomains = {QStringLiteral("example.org"), QStringLiteral("пример.рф")};
    return settings;
}

void BM_SaveSettings(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    const AppSettings settings = fiveThousandProfiles();
    for (auto _ : state)
        Store::saveNow(settings);
    state.counters["peak_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LoadSettings(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    Store::saveNow(fiveThousandProfiles());
    for (auto _ : state) {
        AppSettings loaded = Store::loadNow();
        benchmark::DoNotOptimize(loaded.profiles.size());
    }
    state.counters["peak_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
