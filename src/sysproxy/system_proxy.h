#pragma once

// The user's system proxy as the session controller uses it: read the user's values,
// point the proxy at the core, put the values back, and repair at start-up what a crash
// left behind. One implementation per facility (the Windows registry, the GNOME and KDE
// desktop settings, or none at all); the platform layer says which this machine has.

#include "platform/system_proxy_facility.h"
#include "sysproxy/proxy_state.h"

#include <QCoro/QCoroTask>

class SystemProxy {
public:
    virtual ~SystemProxy() = default;

    // The implementation for this machine's facility. The objects live as long as the
    // program and keep no state, so tasks that outlive their caller are safe.
    static SystemProxy& forPlatform();
    static SystemProxy& forFacility(Platform::SystemProxyFacility facility);

    virtual Platform::SystemProxyFacility facility() const = 0;
    // False when there is nothing to change: a connect then leaves the system alone
    // and tells the user how to reach the core's ports.
    bool changesSystemSettings() const
    {
        return facility() != Platform::SystemProxyFacility::none &&
               facility() != Platform::SystemProxyFacility::windowsMachinePolicy;
    }

    // The user's current values; a value that cannot be shown counts as absent.
    virtual QCoro::Task<ProxyState> readState() = 0;
    // Backs the values up on disk, points the proxy at the core and returns the values as
    // they were. On a failure it puts them back itself before the error goes on.
    virtual QCoro::Task<ProxyState> enable() = 0;
    // Puts the values back and deletes the backup; the first error stops it and keeps
    // the backup.
    virtual QCoro::Task<> restore(ProxyState state) = 0;
    // Start-up repair after a crash. Never throws; nothing about it is reported.
    virtual QCoro::Task<> recoverInterruptedSession() = 0;
};
