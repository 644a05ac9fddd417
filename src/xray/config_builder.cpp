#include "xray/config_builder.h"

#include "model/store.h"
#include "platform/atomic_file.h"
#include "platform/errors.h"

#include <QSet>
#include <vector>

namespace {

using JsonText::fromQString;
using JsonText::ObjectBuilder;

Json sniffing(bool enabled)
{
    return Json{{"enabled", enabled}, {"destOverride", Json::array({"http", "tls", "quic"})}};
}

Json directDomainList(const QStringList& entries)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& entry : entries) {
        const QString domain = ConfigBuilder::normalizeDomain(entry);
        if (!ConfigBuilder::validateDomain(domain) || seen.contains(domain))
            continue;
        seen.insert(domain);
        kept.append(domain);
    }
    // De-duplication runs on the cleaned text, before "*." goes: "*.a.com" and "a.com"
    // stay two entries.
    Json list = Json::array();
    for (const QString& domain : std::as_const(kept))
        list.push_back(
            fromQString(QStringLiteral("domain:") + (domain.startsWith(u"*.") ? domain.mid(2) : domain)));
    return list;
}

} // namespace

const QRegularExpression& ConfigBuilder::domainRe()
{
    // \A and \z: "$" would also match before a final line feed, and "example.com\n" must
    // not pass.
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(?:\\*\\.)?(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?\\.)+[a-zA-Z]{2,63}\\z"));
    return pattern;
}

QString ConfigBuilder::normalizeDomain(const QString& text)
{
    QString domain = text.trimmed().toLower();
    for (const QString& scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        const qsizetype at = domain.indexOf(scheme);
        if (at >= 0)
            domain.remove(at, scheme.size());
    }
    for (const QChar cut : {u'/', u':'}) {
        const qsizetype at = domain.indexOf(cut);
        if (at >= 0)
            domain.truncate(at);
    }
    return domain;
}

bool ConfigBuilder::validateDomain(const QString& text)
{
    return domainRe().match(text).hasMatch();
}

Json ConfigBuilder::proxyOutbound(const VlessProfile& profile, qsizetype index)
{
    // Assembled member by member and moved into place, each object sized up front and
    // filled without searching for duplicate keys: nested initializer lists would copy
    // every subtree once per level, which shows with thousands of nodes.
    const QString flow = profile.flow.trimmed();
    ObjectBuilder user(3);
    user.add("id", fromQString(profile.uuid)).add("encryption", "none");
    if (!flow.isEmpty())
        user.add("flow", fromQString(flow));

    const QString security = profile.security();
    ObjectBuilder stream(4);
    stream.add("network", fromQString(profile.network)).add("security", fromQString(security));
    if (profile.network == u"xhttp") {
        const QString path = profile.xhttpPath.trimmed();
        stream.add("xhttpSettings", ObjectBuilder(2)
                                        .add("path", fromQString(path.isEmpty() ? QStringLiteral("/") : path))
                                        .add("mode", "auto")
                                        .take());
    } else if (profile.network == u"tcp" && profile.tcpSettings.is_object() && !profile.tcpSettings.empty()) {
        stream.add("tcpSettings", profile.tcpSettings);
    }
    const QString sni = profile.serverName.isEmpty() ? profile.server : profile.serverName;
    const QString fingerprint =
        profile.fingerprint.isEmpty() ? QStringLiteral("chrome") : profile.fingerprint;
    if (security == u"tls" || security == u"reality") {
        ObjectBuilder tls(5);
        tls.add("serverName", fromQString(sni)).add("fingerprint", fromQString(fingerprint));
        if (security == u"reality") {
            tls.add("publicKey", fromQString(profile.publicKey))
                .add("shortId", fromQString(profile.shortId))
                .add("spiderX", "/");
        }
        stream.add(security == u"tls" ? "tlsSettings" : "realitySettings", tls.take());
    }

    Json users = Json::array();
    users.push_back(user.take());
    Json vnext = Json::array();
    vnext.push_back(ObjectBuilder(3)
                        .add("address", fromQString(profile.server))
                        .add("port", profile.port)
                        .add("users", std::move(users))
                        .take());

    return ObjectBuilder(4)
        .add("protocol", "vless")
        .add("tag", fromQString(nodeTagPrefix + QString::number(index).rightJustified(4, u'0')))
        .add("settings", ObjectBuilder(1).add("vnext", std::move(vnext)).take())
        .add("streamSettings", stream.take())
        .take();
}

Json ConfigBuilder::build(AppSettings& settings, std::optional<qint64> localPortOverride,
                          const std::optional<QList<VlessProfile>>& profilesOverride)
{
    const QList<VlessProfile> candidates = profilesOverride ? *profilesOverride : settings.selectedProfiles();
    std::vector<const VlessProfile*> nodes;
    nodes.reserve(static_cast<std::size_t>(candidates.size()));
    for (const VlessProfile& profile : candidates) {
        if (profile.isUsable())
            nodes.push_back(&profile);
    }
    if (std::ssize(nodes) > nodeLimit)
        throw StateError(QStringLiteral("Лимит конфигурации: 5000 узлов."));
    if (nodes.empty())
        nodes.push_back(&settings.profile());

    const qint64 basePort = localPortOverride.value_or(defaultBasePort);
    const bool sniff = nodes.front()->sniffEnabled;
    const Json domains = directDomainList(settings.directDomains);

    Json rules = Json::array();
    if (!domains.empty())
        rules.push_back(
            Json{{"type", "field"}, {"domain", domains}, {"outboundTag", fromQString(directTag)}});
    rules.push_back(Json{
        {"type", "field"}, {"ip", Json::array({"geoip:private"})}, {"outboundTag", fromQString(directTag)}});
    rules.push_back(
        Json{{"type", "field"}, {"network", "tcp,udp"}, {"balancerTag", fromQString(balancerTag)}});

    Json outbounds = Json::array();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        outbounds.push_back(proxyOutbound(*nodes[i], static_cast<qsizetype>(i)));
    outbounds.push_back(Json{{"protocol", "freedom"}, {"tag", fromQString(directTag)}});
    outbounds.push_back(Json{{"protocol", "blackhole"}, {"tag", fromQString(blockTag)}});

    const Json checkUrl = fromQString(connectivityCheckUrl);
    const Json nodeSelector = Json::array({fromQString(nodeTagPrefix)});
    Json document{
        {"log", Json{{"loglevel", "warning"}}},
        {"dns",
         Json{{"servers", Json::array({fromQString(QStringLiteral("https+local://") + dnsResolverAddress +
                                                   QStringLiteral("/dns-query"))})},
              {"queryStrategy", "UseIPv4"}}},
        {"inbounds", Json::array({Json{{"listen", "127.0.0.1"},
                                       {"port", basePort},
                                       {"protocol", "socks"},
                                       {"settings", Json{{"udp", true}}},
                                       {"tag", fromQString(socksInboundTag)},
                                       {"sniffing", sniffing(sniff)}},
                                  Json{{"listen", "127.0.0.1"},
                                       {"port", basePort + 1},
                                       {"protocol", "http"},
                                       {"tag", fromQString(httpInboundTag)},
                                       {"sniffing", sniffing(sniff)}}})},
        {"outbounds", Json::array()},
        {"routing", Json{{"domainStrategy", "IPIfNonMatch"},
                         {"rules", rules},
                         {"balancers", Json::array({Json{{"tag", fromQString(balancerTag)},
                                                         {"selector", nodeSelector},
                                                         {"strategy", Json{{"type", "leastPing"}}}}})}}},
        {"burstObservatory", Json{{"subjectSelector", nodeSelector},
                                  {"pingConfig", Json{{"destination", checkUrl},
                                                      {"connectivity", checkUrl},
                                                      {"interval", "1s"},
                                                      {"sampling", 2},
                                                      {"timeout", "5s"}}}}},
        {"stats", Json::object()}};
    document["outbounds"] = std::move(outbounds);
    return document;
}

QCoro::Task<QString> ConfigBuilder::write(AppSettings& settings)
{
    // Built in full before anything touches the disk, so a refused document leaves the
    // previous file in place.
    const QByteArray text = JsonText::indented(build(settings));
    const QString file = Store::configFile();
    AtomicFile::write(file, text);
    co_return file;
}
