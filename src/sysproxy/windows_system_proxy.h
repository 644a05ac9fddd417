#pragma once

// Points the current user's Windows proxy at the core's local HTTP inbound and puts the
// user's own values back afterwards, for the LAN and for every dial-up and VPN entry,
// through WinINet in-process. A backup file on disk lets the next start repair a proxy
// left behind by a crash.
//
// The state travels as a ProxyState with one entry per connection: its name (empty for
// the LAN), the type "wininet" and the connection's options as compact JSON.

#include "sysproxy/proxy_state.h"
#include "sysproxy/wininet_options.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

class WindowsSystemProxy {
public:
    WindowsSystemProxy() = delete;

    // What the proxy server holds while the client's proxy is on, and the addresses that
    // stay direct.
    static const QString kClientProxyServer;
    static const QString kClientBypass;

    // Every connection's options as they are now. Throws StateError when WinINet cannot
    // tell, PlatformError where there is no WinINet.
    static QCoro::Task<ProxyState> readState();

    // Reads the state, writes it to proxy-backup.json, then points every connection at
    // the core, tells running programs and returns the state as it was. When a write or
    // the announcement fails, what was changed is put back before the same error goes on.
    static QCoro::Task<ProxyState> enable();

    // Puts back, connection by connection, each option that still holds what the client
    // set (one that another program has changed since stays as that program left it),
    // tells running programs and deletes proxy-backup.json. The first error stops it and
    // leaves the backup file.
    static QCoro::Task<> restore(ProxyState state);

    // Start-up repair after a crash: when a backup file exists and some connection still
    // names the client's server, restores the backup. A backup that cannot be decoded, or
    // one that no connection matches any longer, is deleted; one that could not be put
    // back stays for the next start. Never throws; nothing about the outcome is reported.
    static QCoro::Task<> recoverInterruptedSession();

    // The options the client writes over the user's: its server and bypass list, the
    // proxy on, and neither a setup script nor automatic detection in its way.
    static ConnectionProxy clientOptions(const ConnectionProxy& user);
    // The user's options to write back over what is there now: an option the client set
    // and no one changed since takes the user's value again; any other keeps its current one.
    static ConnectionProxy restoredOptions(const ConnectionProxy& user, const ConnectionProxy& current);

    static ProxyState toState(const std::vector<ConnectionProxy>& connections);
    // Nothing when an entry is not a connection's options.
    static std::optional<std::vector<ConnectionProxy>> fromState(const ProxyState& state);
};
