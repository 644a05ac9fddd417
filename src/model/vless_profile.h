#pragma once

// One VLESS server: where it is, the user id it accepts, its transport (TCP or XHTTP)
// and security layer (none, TLS or REALITY), plus its name, source note and group.

#include "model/json.h"

#include <QString>

class ProfileMembers;

// A plain record: make one with designated initializers, e.g.
// VlessProfile{.name = u"Узел"_s, .server = ..., .port = 8443}; unset fields keep
// their defaults, and VlessProfile{} is the default placeholder.
struct VlessProfile {
    QString name = QStringLiteral("Основной профиль");
    QString server{};
    qint64 port = 443;
    QString uuid{};
    QString flow{};
    QString network = QStringLiteral("xhttp");
    Json tcpSettings = Json::object();
    QString serverName{};
    QString publicKey{};
    QString shortId{};
    QString spiderX{}; // REALITY's spiderX path; empty means "/"
    QString xhttpPath = QStringLiteral("/vpn-xhttp");
    QString xhttpHost{}; // the Host an XHTTP request names, e.g. a CDN's front; empty: none
    QString xhttpMode{}; // XHTTP mode; empty means "auto"
    bool realityEnabled = true;
    bool tlsEnabled = true;
    QString fingerprint = QStringLiteral("chrome");
    QString alpn{}; // TLS application protocols, comma-separated as in a share link
    bool sniffEnabled = true;
    QString source{};
    QString subscriptionGroupId{};

    // Every record holds this port; it is written to JSON and never read back.
    static constexpr qint64 localMixedPort = 17808;

    // "reality", "tls" or "none", from the two booleans.
    QString security() const;

    // Both server and uuid are non-empty after trimming white space.
    bool isUsable() const;

    // The profile object of settings.json.
    Json toJson() const;
    // The same object written straight into a document.
    void writeJson(JsonText::Writer& out) const;
    // Lenient reader: never fails on a decoded JSON object.
    static VlessProfile fromJson(const Json& object);
    // The same conversion from members collected one at a time.
    static VlessProfile fromMembers(const ProfileMembers& members);

    // The identity of the server for de-duplication. spiderX, the XHTTP host and mode and
    // alpn join it only when set, so the keys of records without them stay as they were.
    QString dedupeKey() const;
};
