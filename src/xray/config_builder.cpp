#include "xray/config_builder.h"

#include "model/store.h"
#include "platform/atomic_file.h"
#include "platform/errors.h"

#include <QSet>

namespace {

using JsonText::fromQString;

Json sniffing(bool enabled) {
    return Json{{"enabled", enabled}, {"destOverride", Json::array({"http", "tls", "quic"})}};
}

Json directDomainList(const QStringList& entries) {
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

const QRegularExpression& ConfigBuilder::domainRe() {
    // \A and \z: "$" would also match before a final line feed, and "example.com\n" must
    // not pass.
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(?:\\*\\.)?(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?\\.)+[a-zA-Z]{2,63}\\z"));
    return pattern;
}

QString ConfigBuilder::normalizeDomain(const QString& text) {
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

bool ConfigBuilder::validateDomain(const QString& text) {
    return domainRe().match(text).hasMatch();
}

Json ConfigBuilder::proxyOutbound(const VlessProfile& profile, qsizetype index) {
    Json user{{"id", fromQString(profile.uuid)}, {"encryption", "none"}};
    const QString flow = profile.flow.trimmed();
    if (!flow.isEmpty())
        user["flow"] = fromQString(flow);

    const QString security = profile.security();
    Json stream{{"network", fromQString(profile.network)}, {"security", fromQString(security)}};
    if (profile.network == u"xhttp") {
        const QString path = profile.xhttpPath.trimmed();
        stream["xhttpSettings"] =
            Json{{"path", fromQString(path.isEmpty() ? QStringLiteral("/") : path)}, {"mode", "auto"}};
    } else if (profile.network == u"tcp" && profile.tcpSettings.is_object() && !profile.tcpSettings.empty()) {
        stream["tcpSettings"] = profile.tcpSettings;
    }
    const QString sni = profile.serverName.isEmpty() ? profile.server : profile.serverName;
    const QString fingerprint =
        profile.fingerprint.isEmpty() ? QStringLiteral("chrome") : profile.fingerprint;
    if (security == u"tls") {
        stream["tlsSettings"] =
            Json{{"serverName", fromQString(sni)}, {"fingerprint", fromQString(fingerprint)}};
    } else if (security == u"reality") {
        stream["realitySettings"] = Json{{"serverName", fromQString(sni)},
                                         {"fingerprint", fromQString(fingerprint)},
                                         {"publicKey", fromQString(profile.publicKey)},
                                         {"shortId", fromQString(profile.shortId)},
                                         {"spiderX", "/"}};
    }

    Json server{
        {"address", fromQString(profile.server)}, {"port", profile.port}, {"users", Json::array({user})}};
    return Json{{"protocol", "vless"},
                {"tag", fromQString(nodeTagPrefix + QString::number(index).rightJustified(4, u'0'))},
                {"settings", Json{{"vnext", Json::array({server})}}},
                {"streamSettings", stream}};
}

Json ConfigBuilder::build(AppSettings& settings, std::optional<qint64> localPortOverride,
                          const std::optional<QList<VlessProfile>>& profilesOverride) {
    const QList<VlessProfile> candidates = profilesOverride ? *profilesOverride : settings.selectedProfiles();
    QList<VlessProfile> nodes;
    for (const VlessProfile& profile : candidates) {
        if (profile.isUsable())
            nodes.append(profile);
    }
    if (nodes.size() > nodeLimit)
        throw StateError(QStringLiteral("Лимит конфигурации: 5000 узлов."));
    if (nodes.isEmpty())
        nodes.append(settings.profile());

    const qint64 basePort = localPortOverride.value_or(defaultBasePort);
    const bool sniff = nodes.front().sniffEnabled;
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
    for (qsizetype i = 0; i < nodes.size(); ++i)
        outbounds.push_back(proxyOutbound(nodes[i], i));
    outbounds.push_back(Json{{"protocol", "freedom"}, {"tag", fromQString(directTag)}});
    outbounds.push_back(Json{{"protocol", "blackhole"}, {"tag", fromQString(blockTag)}});

    const Json checkUrl = fromQString(connectivityCheckUrl);
    const Json nodeSelector = Json::array({fromQString(nodeTagPrefix)});
    return Json{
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
        {"outbounds", outbounds},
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
}

QCoro::Task<QString> ConfigBuilder::write(AppSettings& settings) {
    // Built in full before anything touches the disk, so a refused document leaves the
    // previous file in place.
    const QByteArray text = JsonText::indented(build(settings));
    const QString file = Store::configFile();
    AtomicFile::write(file, text);
    co_return file;
}
