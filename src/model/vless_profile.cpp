#include "model/vless_profile.h"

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
    const VlessProfile defaults;
    VlessProfile profile;
    profile.name = textMember(object, "name", defaults.name);
    profile.server = textMember(object, "server", {});
    profile.port = integerMember(object, "port", 443);
    profile.uuid = textMember(object, "uuid", {});
    profile.flow = textMember(object, "flow", {});
    profile.network = textMember(object, "network", defaults.network);

    const Json* tcp = member(object, "tcp_settings");
    profile.tcpSettings = (tcp && tcp->is_object()) ? *tcp : Json::object();

    profile.serverName = textMember(object, "server_name", {});
    profile.publicKey = textMember(object, "public_key", {});
    profile.shortId = textMember(object, "short_id", {});
    profile.xhttpPath = textMember(object, "xhttp_path", defaults.xhttpPath);

    // "security" decides alone when present; the two booleans only speak for older files.
    if (const Json* security = member(object, "security")) {
        const QString text = textOf(*security);
        profile.realityEnabled = text == u"reality";
        profile.tlsEnabled = text == u"tls" || text == u"reality";
    } else {
        const auto isFalse = [&](const char* key) {
            const Json* value = member(object, key);
            return value && value->is_boolean() && !value->get<bool>();
        };
        profile.realityEnabled = !isFalse("reality_enabled");
        profile.tlsEnabled = !isFalse("tls_enabled");
    }

    profile.fingerprint = textMember(object, "fingerprint", defaults.fingerprint);
    const Json* sniff = member(object, "sniff_enabled");
    profile.sniffEnabled = !(sniff && sniff->is_boolean() && !sniff->get<bool>());
    profile.source = textMember(object, "source", {});
    profile.subscriptionGroupId = member(object, "subscription_group_id")
                                      ? textMember(object, "subscription_group_id", {})
                                      : textMember(object, "subscription_id", {});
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
