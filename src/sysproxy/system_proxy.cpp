#include "sysproxy/system_proxy.h"

#include "sysproxy/desktop_system_proxy.h"
#include "sysproxy/gnome_system_proxy.h"
#include "sysproxy/kde_system_proxy.h"
#include "sysproxy/windows_system_proxy.h"

namespace {

using Platform::SystemProxyFacility;

class WindowsRegistryProxy final : public SystemProxy {
public:
    SystemProxyFacility facility() const override { return SystemProxyFacility::windowsRegistry; }
    QCoro::Task<ProxyState> readState() override { return WindowsSystemProxy::readState(); }
    QCoro::Task<ProxyState> enable() override { return WindowsSystemProxy::enable(); }
    QCoro::Task<> restore(ProxyState state) override { return WindowsSystemProxy::restore(std::move(state)); }
    QCoro::Task<> recoverInterruptedSession() override
    {
        return WindowsSystemProxy::recoverInterruptedSession();
    }
};

// A machine with no proxy settings to change: nothing is read or written. A backup left
// by a desktop session is still repaired, as long as that desktop's tool is installed.
class NoSystemProxy final : public SystemProxy {
public:
    explicit NoSystemProxy(SystemProxyFacility facility)
        : m_facility(facility)
    {
    }
    SystemProxyFacility facility() const override { return m_facility; }
    QCoro::Task<ProxyState> readState() override { co_return ProxyState{}; }
    QCoro::Task<ProxyState> enable() override { co_return ProxyState{}; }
    QCoro::Task<> restore(ProxyState) override { co_return; }
    QCoro::Task<> recoverInterruptedSession() override { return DesktopSystemProxy::recoverBackup(); }

private:
    SystemProxyFacility m_facility;
};

} // namespace

SystemProxy& SystemProxy::forFacility(SystemProxyFacility facility)
{
    static WindowsRegistryProxy windows;
    static GnomeSystemProxy gnome;
    static KdeSystemProxy kde;
    static NoSystemProxy none(SystemProxyFacility::none);
    // A machine whose proxy a group policy sets for every user: a user's program leaves it
    // alone, as where there is none.
    static NoSystemProxy machinePolicy(SystemProxyFacility::windowsMachinePolicy);
    switch (facility) {
    case SystemProxyFacility::windowsRegistry:
        return windows;
    case SystemProxyFacility::gnomeSettings:
        return gnome;
    case SystemProxyFacility::kdeSettings:
        return kde;
    case SystemProxyFacility::windowsMachinePolicy:
        return machinePolicy;
    case SystemProxyFacility::none:
        break;
    }
    return none;
}

SystemProxy& SystemProxy::forPlatform()
{
    return forFacility(Platform::systemProxyFacility());
}
