#pragma once

// Points the current user's Windows proxy at the core's local HTTP inbound and puts the
// user's own values back afterwards, through reg.exe on the Internet Settings key. A
// backup file on disk lets the next start repair a proxy left behind by a crash.

#include "sysproxy/proxy_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class WindowsSystemProxy {
public:
    WindowsSystemProxy() = delete;

    static const QString kRegistryKey;
    // The four values the client touches, read and backed up in this order. Writes put
    // ProxyServer first when switching on and last when restoring, so that the next start
    // can tell any change of the client's, even half done, from one of the user's.
    static const QStringList kValueNames;
    // What ProxyServer holds while the client's proxy is on.
    static const QString kClientProxyServer;

    // The current values; a value that reg.exe cannot show counts as absent, never as an
    // error. Throws PlatformError when reg.exe cannot be started.
    static QCoro::Task<ProxyState> readState();

    // Reads the state, writes it to proxy-backup.json, then points the proxy at the core
    // and returns the state as it was. When a registry write or the refresh fails, the
    // state read at the start is restored before the same error goes on.
    static QCoro::Task<ProxyState> enable();

    // Writes the state's values back, deletes the ones it lacks (ProxyServer last),
    // refreshes WinINet and deletes proxy-backup.json. The first error stops it and
    // leaves the backup file.
    static QCoro::Task<> restore(ProxyState state);

    // Start-up repair after a crash: when a backup file exists and ProxyServer still names
    // the client, restores the backup. A backup that cannot be decoded, or one that the
    // proxy no longer matches, is deleted; one that could not be put back stays for the
    // next start. Never throws; nothing about the outcome is reported.
    static QCoro::Task<> recoverInterruptedSession();

private:
    static QCoro::Task<> writeValue(QString name, ProxyValue pair);
    static QCoro::Task<> deleteValue(QString name);
};
