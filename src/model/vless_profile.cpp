/*
 * Converts a VLESS profile to and from its settings.json object and builds its de-duplication key.
 * toJson and writeJson both walk storedMembers, so they emit the same members in the same order.
 * fromMembers reads them back through ProfileMembers, falls back to a default record's values, and
 * derives the two security booleans from the written "security" text. dedupeKey joins the fields
 * that identify a server into one string, sized before it is built.
 */
#include "model/vless_profile.h"

#include "model/profile_members.h"

#include <charconv>
#include <iterator>
#include <utility>

using namespace JsonText;

QString VlessProfile::security() const
{
    // REALITY comes before TLS: realityEnabled alone gives "reality", even when tlsEnabled is
    // false.
    if (realityEnabled)
        return QStringLiteral("reality");
    return tlsEnabled ? QStringLiteral("tls") : QStringLiteral("none");
}

bool VlessProfile::isUsable() const
{
    return !server.trimmed().isEmpty() && !uuid.trimmed().isEmpty();
}

namespace {

// The members of the stored profile object in their order, each given to
// put(key, value) as a QString, qint64, bool or Json.
template <typename Put> void storedMembers(const VlessProfile& profile, Put&& put)
{
    static const Json emptyObject = Json::object();
    put("name", profile.name);
    put("server", profile.server);
    put("port", profile.port);
    put("uuid", profile.uuid);
    put("flow", profile.flow);
    put("network", profile.network);
    put("security", profile.security());
    // A tcpSettings that is not a JSON object is written as {}.
    put("tcp_settings", profile.tcpSettings.is_object() ? profile.tcpSettings : emptyObject);
    put("server_name", profile.serverName);
    put("public_key", profile.publicKey);
    put("short_id", profile.shortId);
    put("spider_x", profile.spiderX);
    put("xhttp_path", profile.xhttpPath);
    put("xhttp_host", profile.xhttpHost);
    put("xhttp_mode", profile.xhttpMode);
    put("reality_enabled", profile.realityEnabled);
    put("tls_enabled", profile.tlsEnabled);
    put("fingerprint", profile.fingerprint);
    put("alpn", profile.alpn);
    // The class constant rather than a field, so every profile writes the same port.
    put("local_mixed_port", VlessProfile::localMixedPort);
    put("sniff_enabled", profile.sniffEnabled);
    put("source", profile.source);
    put("subscription_group_id", profile.subscriptionGroupId);
}

} // namespace

Json VlessProfile::toJson() const
{
    // 23 is the number of members storedMembers puts; adding a member there should raise it.
    ObjectBuilder object(23);
    storedMembers(*this, [&object](const char* key, const auto& value) {
        // QStrings go through fromQString; qint64, bool and Json values go through Json's
        // constructor.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
            object.add(key, fromQString(value));
        else
            object.add(key, Json(value));
    });
    return object.take();
}

void VlessProfile::writeJson(JsonText::Writer& out) const
{
    out.beginObject();
    storedMembers(*this, [&out](const char* key, const auto& value) {
        out.key(key);
        out.value(value);
    });
    out.endObject();
}

VlessProfile VlessProfile::fromJson(const Json& object)
{
    return fromMembers(ProfileMembers::of(object));
}

VlessProfile VlessProfile::fromMembers(const ProfileMembers& members)
{
    using Key = ProfileMembers::Key;
    const auto text = [&](Key key, const QString& fallback) { return members.text(key).value_or(fallback); };

    // A default-built record supplies the fallbacks, so the defaults are written only in the
    // header.
    const VlessProfile defaults;
    VlessProfile profile;
    profile.name = text(Key::Name, defaults.name);
    profile.server = text(Key::Server, {});
    // Port is read as text; a port that is present but does not parse falls back to 443, and an
    // absent one keeps 443.
    if (const std::optional<QString> port = members.text(Key::Port))
        profile.port = parseInteger(*port).value_or(defaults.port);
    profile.uuid = text(Key::Uuid, {});
    profile.flow = text(Key::Flow, {});
    profile.network = text(Key::Network, defaults.network);
    profile.tcpSettings = members.object(Key::TcpSettings).value_or(Json::object());
    profile.serverName = text(Key::ServerName, {});
    profile.publicKey = text(Key::PublicKey, {});
    profile.shortId = text(Key::ShortId, {});
    profile.spiderX = text(Key::SpiderX, {});
    profile.xhttpPath = text(Key::XhttpPath, defaults.xhttpPath);
    profile.xhttpHost = text(Key::XhttpHost, {});
    profile.xhttpMode = text(Key::XhttpMode, {});

    // "security" decides alone when present; the two booleans only speak for older files.
    if (const std::optional<QString> security = members.text(Key::Security)) {
        // E.g. "reality" sets both flags, "tls" sets only tlsEnabled, and "none" or any other text
        // clears both.
        profile.realityEnabled = *security == u"reality";
        profile.tlsEnabled = *security == u"tls" || *security == u"reality";
    } else {
        // Without "security", each flag stays on unless its member reads as false, so a missing
        // flag keeps the default true.
        profile.realityEnabled = !members.isFalse(Key::RealityEnabled);
        profile.tlsEnabled = !members.isFalse(Key::TlsEnabled);
    }

    profile.fingerprint = text(Key::Fingerprint, defaults.fingerprint);
    profile.alpn = text(Key::Alpn, {});
    // Sniffing follows the same rule: on unless the member reads as false.
    profile.sniffEnabled = !members.isFalse(Key::SniffEnabled);
    profile.source = text(Key::Source, {});
    // subscription_group_id wins whenever it is present, even when empty; only otherwise is the
    // older subscription_id member read.
    profile.subscriptionGroupId = members.present(Key::SubscriptionGroupId)
                                      ? text(Key::SubscriptionGroupId, {})
                                      : text(Key::SubscriptionId, {});
    return profile;
}

QString VlessProfile::dedupeKey() const
{
    // Built in one piece: an import computes the key of every server it reads.
    const QString host = server.toLower();
    // An empty or non-object tcpSettings gives "{}", so the two produce the same key.
    const QString tcp = tcpSettings.is_object() && !tcpSettings.empty()
                            ? QString::fromUtf8(compact(tcpSettings))
                            : QStringLiteral("{}");
    // 24 chars hold any qint64 in decimal, sign included (at most 20), so to_chars cannot run out
    // of room.
    char digits[24];
    const qsizetype digitCount = std::to_chars(std::begin(digits), std::end(digits), port).ptr - digits;
    const auto flag = [](bool value) { return value ? QStringView(u"true") : QStringView(u"false"); };
    const QStringView parts[] = {
        uuid,      network, tcp,        serverName, xhttpPath, flow, flag(realityEnabled), flag(tlsEnabled),
        publicKey, shortId, fingerprint};
    // Later members, named since they may be missing: "/spx=", "/host=", "/mode=", "/alpn=".
    const std::pair<QStringView, QStringView> named[] = {
        {u"spx=", spiderX}, {u"host=", xhttpHost}, {u"mode=", xhttpMode}, {u"alpn=", alpn}};
    // Exact length first: host, ':' and port digits, then one '/' per part and per set named
    // member, so reserve allocates once.
    qsizetype size = host.size() + 1 + digitCount;
    for (const QStringView part : parts)
        size += 1 + part.size();
    for (const auto& [label, value] : named) {
        if (!value.isEmpty())
            size += 1 + label.size() + value.size();
    }
    QString key;
    key.reserve(size);
    // E.g. server "Example.COM" with port 443 starts the key as "example.com:443", followed by
    // "/uuid/network/{}/..." for the parts.
    key.append(host).append(u':').append(QLatin1StringView(digits, digitCount));
    for (const QStringView part : parts)
        key.append(u'/').append(part);
    for (const auto& [label, value] : named) {
        // An empty named member adds nothing, so records without it keep the key they had before.
        if (!value.isEmpty())
            key.append(u'/').append(label).append(value);
    }
    return key;
}
