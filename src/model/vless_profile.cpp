#include "model/vless_profile.h"

#include "model/profile_members.h"

using namespace JsonText;

QString VlessProfile::security() const
{
    if (realityEnabled)
        return QStringLiteral("reality");
    return tlsEnabled ? QStringLiteral("tls") : QStringLiteral("none");
}

bool VlessProfile::isUsable() const
{
    return !server.trimmed().isEmpty() && !uuid.trimmed().isEmpty();
}

Json VlessProfile::toJson() const
{
    return ObjectBuilder(19)
        .add("name", fromQString(name))
        .add("server", fromQString(server))
        .add("port", port)
        .add("uuid", fromQString(uuid))
        .add("flow", fromQString(flow))
        .add("network", fromQString(network))
        .add("security", fromQString(security()))
        .add("tcp_settings", tcpSettings.is_object() ? tcpSettings : Json::object())
        .add("server_name", fromQString(serverName))
        .add("public_key", fromQString(publicKey))
        .add("short_id", fromQString(shortId))
        .add("xhttp_path", fromQString(xhttpPath))
        .add("reality_enabled", realityEnabled)
        .add("tls_enabled", tlsEnabled)
        .add("fingerprint", fromQString(fingerprint))
        .add("local_mixed_port", localMixedPort)
        .add("sniff_enabled", sniffEnabled)
        .add("source", fromQString(source))
        .add("subscription_group_id", fromQString(subscriptionGroupId))
        .take();
}

VlessProfile VlessProfile::fromJson(const Json& object)
{
    return fromMembers(ProfileMembers::of(object));
}

VlessProfile VlessProfile::fromMembers(const ProfileMembers& members)
{
    using Key = ProfileMembers::Key;
    const auto text = [&](Key key, const QString& fallback) {
        const Json* value = members.get(key);
        return value ? textOf(*value) : fallback;
    };
    const auto isFalse = [&](Key key) {
        const Json* value = members.get(key);
        return value && value->is_boolean() && !value->get<bool>();
    };

    const VlessProfile defaults;
    VlessProfile profile;
    profile.name = text(Key::Name, defaults.name);
    profile.server = text(Key::Server, {});
    if (const Json* port = members.get(Key::Port))
        profile.port = parseInteger(textOf(*port)).value_or(defaults.port);
    profile.uuid = text(Key::Uuid, {});
    profile.flow = text(Key::Flow, {});
    profile.network = text(Key::Network, defaults.network);

    const Json* tcp = members.get(Key::TcpSettings);
    profile.tcpSettings = (tcp && tcp->is_object()) ? *tcp : Json::object();

    profile.serverName = text(Key::ServerName, {});
    profile.publicKey = text(Key::PublicKey, {});
    profile.shortId = text(Key::ShortId, {});
    profile.xhttpPath = text(Key::XhttpPath, defaults.xhttpPath);

    // "security" decides alone when present; the two booleans only speak for older files.
    if (const Json* security = members.get(Key::Security)) {
        const QString value = textOf(*security);
        profile.realityEnabled = value == u"reality";
        profile.tlsEnabled = value == u"tls" || value == u"reality";
    } else {
        profile.realityEnabled = !isFalse(Key::RealityEnabled);
        profile.tlsEnabled = !isFalse(Key::TlsEnabled);
    }

    profile.fingerprint = text(Key::Fingerprint, defaults.fingerprint);
    profile.sniffEnabled = !isFalse(Key::SniffEnabled);
    profile.source = text(Key::Source, {});
    profile.subscriptionGroupId = members.get(Key::SubscriptionGroupId) ? text(Key::SubscriptionGroupId, {})
                                                                        : text(Key::SubscriptionId, {});
    return profile;
}

QString VlessProfile::dedupeKey() const
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QString tcp = QString::fromUtf8(compact(tcpSettings.is_object() ? tcpSettings : Json::object()));
    return server.toLower() + u':' + QString::number(port) + u'/' + uuid + u'/' + network + u'/' + tcp +
           u'/' + serverName + u'/' + xhttpPath + u'/' + flow + u'/' + flag(realityEnabled) + u'/' +
           flag(tlsEnabled) + u'/' + publicKey + u'/' + shortId + u'/' + fingerprint;
}
