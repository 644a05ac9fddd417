#pragma once

// WinINet's per-connection proxy settings for the tests, on any system: kept in a file in a
// fresh temporary folder, so that a test and the client programs it starts (which call
// installFromEnvironment()) see the same settings, and a client killed in the middle
// leaves them as a crash would. While it lives, the session uses the Windows proxy.
//
// The LAN's settings also show as Windows mirrors them in the Internet Settings key: the
// values ProxyEnable, ProxyServer, ProxyOverride and AutoConfigURL.
//
// Failure and hold rules name an operation, optionally the connection ("@" and its name,
// nothing after "@" for the LAN) and for writes the proxy server written ("=" and the
// server): "read", "write", "write=127.0.0.1:17809", "write@Дом.ру=127.0.0.1:17809",
// "announce". Several rules are separated by "|".

#include "platform/system_proxy_facility.h"
#include "sysproxy/wininet_options.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <ostream>

class FakeWinInet final : public WinInetOptions {
public:
    // One value of the LAN's settings as the Internet Settings key shows them.
    struct Value {
        QString name;
        QString type;
        QString data;
        friend bool operator==(const Value&, const Value&) = default;
    };

    FakeWinInet();
    ~FakeWinInet() override;
    FakeWinInet(const FakeWinInet&) = delete;
    FakeWinInet& operator=(const FakeWinInet&) = delete;

    // For a client program that a test starts: uses the settings of the test that started
    // it, when it set ZYKVORN_FAKE_WININET; returns whether it did.
    static bool installFromEnvironment();

    // The LAN, as the four values show it (absent values left out).
    void setRegistry(const QList<Value>& values);
    QList<Value> registry() const;

    // Every connection, the LAN first. Setting them replaces all.
    void setConnections(const QList<ConnectionProxy>& connections);
    QList<ConnectionProxy> allConnections() const;

    void setFailures(const QString& rules);
    // Holds the first operation that matches in flight until releaseHeldCall(), so that a
    // test can kill the client in between.
    void setHold(const QString& rule);
    bool waitUntilHeld(int timeoutMs = 15000) const;
    void releaseHeldCall();
    bool waitUntilHeldCallFinished(int timeoutMs = 15000) const;

    // Every operation so far: its name, then the connection, then for a write the options
    // written as compact JSON.
    QList<QStringList> calls() const;
    void clearCalls();

    QStringList connections() override;
    ConnectionProxy read(const QString& connection) override;
    void write(const ConnectionProxy& proxy) override;
    void announceChange() override;

private:
    explicit FakeWinInet(const QString& folder);

    QString file(const char* name) const;
    void setVariable(const char* name, const QByteArray& value);
    void record(const QStringList& call) const;
    // Throws StateError for a failure rule; waits out a hold.
    void intercept(const QString& operation, const QString& connection, const std::optional<QString>& server);

    std::optional<QTemporaryDir> m_dir;
    QString m_folder;
    bool m_owner;
    std::optional<std::pair<bool, QByteArray>> m_savedVariable;
    std::optional<Platform::SystemProxyFacility> m_savedFacility;
};

void PrintTo(const FakeWinInet::Value& value, std::ostream* out);
void PrintTo(const ConnectionProxy& proxy, std::ostream* out);
