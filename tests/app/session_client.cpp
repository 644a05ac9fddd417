// The client's session without its window, as a process of its own, for the tests that
// end it the way a system does: a termination signal, or kill -9. It wires the session
// controller to the termination watch exactly as the client's entry does, uses the
// test's WinINet stand-in as the system proxy, and reads settings.json from
// APPDATA. Its argument says what to do: "connect" connects and prints "connected",
// "ping" starts the latency check and prints "pinging"; then it waits to be ended.
// Closing its "window" ends the process.

#include "app/main_shell_state.h"
#include "app/termination_watch.h"
#include "app/window_control.h"
#include "fake_wininet.h"
#include "platform/detached_task.h"
#include "platform/system_proxy_facility.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {

class QuittingWindow : public WindowControl {
public:
    QCoro::Task<> setCloseInterception(bool) override { co_return; }
    QCoro::Task<> closeWindow() override
    {
        QCoreApplication::quit();
        co_return;
    }
    void minimizeWindow() override {}
    void hideWindow() override {}
};

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QCoro::Task<> connect(MainShellState& state)
{
    co_await state.togglePower();
    say(state.connected() ? QByteArray("connected") : "failed: " + state.log().toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The test's stand-in for WinINet; it also makes the session use the Windows proxy.
    if (!FakeWinInet::installFromEnvironment())
        Platform::overrideSystemProxyFacility(Platform::SystemProxyFacility::windowsRegistry);
    TerminationWatch termination;
    QuittingWindow window;
    MainShellState state(&window);
    state.setSettleTime(std::chrono::milliseconds(300));
    state.shutdownOn(termination);

    const QString what = QCoreApplication::arguments().value(1);
    QObject::connect(&state, &MainShellState::latencyDialogRequested, [] { say("pinging"); });
    // After the settings have loaded.
    QTimer::singleShot(0, &state, [&state, what] {
        if (what == u"connect")
            startDetached(connect(state));
        else if (what == u"ping")
            startDetached(state.checkPing());
    });
    const int code = QCoreApplication::exec();
    say("ended");
    return code;
}
