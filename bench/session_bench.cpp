// One connect and disconnect cycle of the session controller through the stand-in core,
// the real curl and the reg.exe and powershell.exe stand-ins. The connect includes the
// fixed 2400 ms settle time and the tunnel check; the "overhead_ms" counter is what the
// client adds on top of those two.

#include "app/main_shell_state.h"
#include "fake_wininet.h"
#include "model/store.h"
#include "run_task.h"
#include "temp_data_dir.h"
#include "xray/config_builder.h"
#include "xray_test_stand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

// Members are built in declaration order (data, xray, tools) before the constructor body runs, so
// the settings are saved and the registry values are set only after all three exist.
struct Stand {
    Stand()
        : xray(ConfigBuilder::connectivityCheckUrl)
    {
        AppSettings settings;
        // One profile with neither REALITY nor TLS, alone in the "bench" group, so every connect
        // goes through the same single node.
        settings.profiles = {VlessProfile{.name = QStringLiteral("Узел"),
                                          .server = QStringLiteral("node.test"),
                                          .uuid = QStringLiteral("11111111-2222-3333-4444-555555555555"),
                                          .network = QStringLiteral("tcp"),
                                          .realityEnabled = false,
                                          .tlsEnabled = false,
                                          .subscriptionGroupId = QStringLiteral("bench")}};
        Store::saveNow(settings);
        tools.setRegistry({{"ProxyEnable", "REG_DWORD", "0x0"}});
    }
    TempDataDir data;
    XrayTestStand xray;
    FakeWinInet tools;
};

void BM_ConnectDisconnectCycle(benchmark::State& state)
{
    Stand stand;
    // Events queued while the controller is built are handled here, before the first timed cycle.
    MainShellState controller(nullptr);
    QCoreApplication::processEvents();
    double overheadTotal = 0;
    double tunnelTotal = 0;
    double disconnectTotal = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The controller starts disconnected, so this toggle connects; runTask returns only once
        // the task has finished.
        TestSupport::runTask(controller.togglePower());
        const double connectMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // A failed connect ends the benchmark with the session log as the error text, since the
        // next toggle would connect again instead of disconnecting.
        if (!controller.connected()) {
            state.SkipWithError(controller.log().toStdString().c_str());
            return;
        }
        // With no measured time, this is 0, and the whole tunnel check is then counted as
        // overhead.
        const double tunnelMs = static_cast<double>(controller.lastRttMs().value_or(0));
        timer.restart();
        TestSupport::runTask(controller.togglePower());
        const double disconnectMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // Manual time is in seconds: a 2650 ms connect and a 150 ms disconnect give 2.8.
        state.SetIterationTime((connectMs + disconnectMs) / 1e3);
        // For example, a 2650 ms connect with a 180 ms tunnel check leaves 2650 − 2400 − 180 = 70
        // ms of overhead.
        overheadTotal += connectMs - 2400.0 - tunnelMs;
        tunnelTotal += tunnelMs;
        disconnectTotal += disconnectMs;
    }
    // The iteration count is fixed at 5, so each counter is the mean over those five cycles.
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["overhead_ms"] = overheadTotal / iterations;
    state.counters["tunnel_ms"] = tunnelTotal / iterations;
    state.counters["disconnect_ms"] = disconnectTotal / iterations;
}
BENCHMARK(BM_ConnectDisconnectCycle)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
