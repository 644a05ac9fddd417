// A client that switches the system proxy on, and with the argument "restore" back off,
// and then waits to be killed: the tests kill it at chosen points, as a crash would, and
// check what the next start repairs. The first argument names the facility ("windows",
// "gnome" or "kde"). Prints "enabled" and "restored" as it gets there, or "failed: " and
// the error's text.

#include "fake_wininet.h"
#include "platform/errors.h"
#include "sysproxy/system_proxy.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QStringList>
#include <cstdio>

namespace {

using Platform::SystemProxyFacility;

QCoro::Task<> run(bool restore)
{
    SystemProxy& proxy = SystemProxy::forPlatform();
    try {
        const ProxyState before = co_await proxy.enable();
        std::printf("enabled\n");
        std::fflush(stdout);
        if (restore) {
            co_await proxy.restore(before);
            std::printf("restored\n");
        }
    } catch (...) {
        std::printf("failed: %s\n", qPrintable(errorText(std::current_exception())));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString facility = arguments.value(1);
    // The test's stand-in for WinINet, where the test set one up.
    FakeWinInet::installFromEnvironment();
    Platform::overrideSystemProxyFacility(facility == u"gnome" ? SystemProxyFacility::gnomeSettings
                                          : facility == u"kde" ? SystemProxyFacility::kdeSettings
                                                               : SystemProxyFacility::windowsRegistry);
    auto task = run(arguments.contains(QStringLiteral("restore")));
    return QCoreApplication::exec();
}
