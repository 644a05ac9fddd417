#pragma once

// The per-user proxy settings of WinINet, one set per connection: the LAN, and every
// dial-up, PPPoE or VPN entry, which Windows uses instead of the LAN's settings while
// that entry is connected. Read and written in-process through WinINet's per-connection
// options, and announced to running programs the same way.

#include "model/json.h"

#include <QString>
#include <QStringList>
#include <optional>

// One connection's proxy options. An absent text is unset; an empty one is set and empty,
// and stays so when put back.
struct ConnectionProxy {
    // The values of INTERNET_PER_CONN_FLAGS.
    static constexpr quint32 kDirect = 0x1;
    static constexpr quint32 kProxy = 0x2;
    static constexpr quint32 kAutoProxyUrl = 0x4;
    static constexpr quint32 kAutoDetect = 0x8;

    QString connection; // empty for the LAN
    quint32 flags = kDirect;
    std::optional<QString> server;
    std::optional<QString> bypass;
    std::optional<QString> autoConfigUrl;

    // {"connection", "flags", "server", "bypass", "autoConfigUrl"}, absent texts as null.
    Json toJson() const;
    // Nothing when the document is not such an object.
    static std::optional<ConnectionProxy> fromJson(const Json& document);

    friend bool operator==(const ConnectionProxy&, const ConnectionProxy&) = default;
};

class WinInetOptions {
public:
    virtual ~WinInetOptions() = default;

    // The system's WinINet on Windows; elsewhere, or when a test has put its own in place,
    // that one. Throws PlatformError where there is neither.
    static WinInetOptions& current();
    // Puts a stand-in in place of the system's, or with nullptr takes it away again.
    static void replaceForTests(WinInetOptions* options);

    // The LAN (an empty name) first, then every dial-up and VPN entry of the user's.
    virtual QStringList connections() = 0;
    // Throws StateError when WinINet cannot tell.
    virtual ConnectionProxy read(const QString& connection) = 0;
    // Writes the connection's flags, server, bypass list and setup script address.
    // Throws StateError when WinINet refuses.
    virtual void write(const ConnectionProxy& proxy) = 0;
    // Tells running programs to reload the settings. May throw StateError.
    virtual void announceChange() = 0;

private:
    // Defined in the Windows build only.
    static WinInetOptions& system();
};
