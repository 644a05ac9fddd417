/*
 * Builds the core's JSON document from the settings. selectNodes keeps the usable selected
 * profiles that CoreAcceptance does not refuse and moves the remembered good node to the front.
 * build, nodes and leftOutNodes all go through it, so tags, the node list and the left-out list
 * agree. Each node becomes a VLESS outbound tagged node-NNNN by its position. Routing sends
 * cleaned direct domains, private addresses and, when asked, the Russian lists to the freedom
 * outbound, and everything else to a least-ping balancer over the node tags. write builds the
 * whole text before the atomic write and skips it when nothing changed.
 */
#include "xray/config_builder.h"

#include "model/core_acceptance.h"
#include "model/store.h"
#include "platform/atomic_file.h"
#include "platform/errors.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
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
    // Entries that fail validation after normalising are dropped silently, and repeats keep only
    // their first occurrence, so the order of the rest is kept.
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

// "h2,http/1.1" as the array the core reads; empty pieces are dropped.
Json alpnList(const QString& alpn)
{
    Json list = Json::array();
    // For example " h2, ,http/1.1" yields " h2", " " and "http/1.1"; the blank piece is dropped
    // after trimming, leaving ["h2", "http/1.1"].
    for (const QStringView protocol : QStringView(alpn).tokenize(u',', Qt::SkipEmptyParts)) {
        if (const QStringView trimmed = protocol.trimmed(); !trimmed.isEmpty())
            list.push_back(fromQString(trimmed.toString()));
    }
    return list;
}

QString nodeTag(qsizetype index)
{
    // Index 12 gives "node-0012"; rightJustified never truncates, so an index above 9999 simply
    // takes more digits.
    return ConfigBuilder::nodeTagPrefix + QString::number(index).rightJustified(4, u'0');
}

// The nodes of a document: the usable candidates the core accepts, in order, with the
// good node moved to the front. Those left out are added to leftOut when it is given.
struct Nodes {
    // Pointers into the candidates list, which must outlive the Nodes value; every caller keeps
    // its candidates in a local for this reason.
    std::vector<const VlessProfile*> list;
    bool goodNodeFirst = false;
};

Nodes selectNodes(const QList<VlessProfile>& candidates, const QString& goodNodeKey,
                  QList<LeftOutNode>* leftOut)
{
    Nodes nodes;
    nodes.list.reserve(static_cast<std::size_t>(candidates.size()));
    for (const VlessProfile& profile : candidates) {
        if (!profile.isUsable())
            continue;
        if (const std::optional<QString> refusal = CoreAcceptance::refusal(profile)) {
            if (leftOut)
                leftOut->append({profile.name, *refusal});
            continue;
        }
        nodes.list.push_back(&profile);
    }
    if (!goodNodeKey.isEmpty()) {
        const auto good = std::find_if(nodes.list.begin(), nodes.list.end(), [&](const VlessProfile* node) {
            return node->dedupeKey() == goodNodeKey;
        });
        if (good != nodes.list.end()) {
            // Before the observatory has measured anything the balancer uses the first
            // node; a node known to work there keeps a dead one from failing the start.
            std::rotate(nodes.list.begin(), good, good + 1);
            nodes.goodNodeFirst = true;
        }
    }
    return nodes;
}

} // namespace

// Labels of 1 to 63 letters, digits and inner hyphens, each followed by a dot, then a top-level
// label of 2 to 63 letters, with an optional leading "*.". So "localhost" and numeric addresses
// never match.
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
    // The path is cut before the port, so "a.com:8443/x" becomes "a.com:8443" and then "a.com".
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
    const QString flow = CoreAcceptance::effectiveFlow(profile);
    // Each capacity is the most members that object can receive: user 3, stream 4, and tls 5 with
    // the REALITY fields.
    ObjectBuilder user(3);
    user.add("id", fromQString(profile.uuid)).add("encryption", "none");
    if (!flow.isEmpty())
        user.add("flow", fromQString(flow));

    const QString security = profile.security();
    ObjectBuilder stream(4);
    stream.add("network", fromQString(profile.network)).add("security", fromQString(security));
    if (profile.network == u"xhttp") {
        // A blank path becomes "/", and an empty mode becomes "auto".
        const QString path = profile.xhttpPath.trimmed();
        ObjectBuilder xhttp(3);
        xhttp.add("path", fromQString(path.isEmpty() ? QStringLiteral("/") : path))
            .add("mode", profile.xhttpMode.isEmpty() ? Json("auto") : fromQString(profile.xhttpMode));
        // A CDN in front of the server routes by this Host.
        if (!profile.xhttpHost.isEmpty())
            xhttp.add("host", fromQString(profile.xhttpHost));
        stream.add("xhttpSettings", xhttp.take());
    } else if (profile.network == u"tcp" && profile.tcpSettings.is_object() && !profile.tcpSettings.empty()) {
        stream.add("tcpSettings", profile.tcpSettings);
    }
    const QString sni = profile.serverName.isEmpty() ? profile.server : profile.serverName;
    const QString fingerprint =
        profile.fingerprint.isEmpty() ? QStringLiteral("chrome") : profile.fingerprint;
    // Any other security value writes only the "security" field and no settings object.
    if (security == u"tls" || security == u"reality") {
        ObjectBuilder tls(5);
        tls.add("serverName", fromQString(sni)).add("fingerprint", fromQString(fingerprint));
        if (security == u"reality") {
            tls.add("publicKey", fromQString(profile.publicKey))
                .add("shortId", fromQString(profile.shortId))
                .add("spiderX", profile.spiderX.isEmpty() ? Json("/") : fromQString(profile.spiderX));
        } else if (Json protocols = alpnList(profile.alpn); !protocols.empty()) {
            // REALITY takes its protocols from the imitated browser; TLS names them.
            tls.add("alpn", std::move(protocols));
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
        .add("tag", fromQString(nodeTag(index)))
        .add("settings", ObjectBuilder(1).add("vnext", std::move(vnext)).take())
        .add("streamSettings", stream.take())
        .take();
}

Json ConfigBuilder::build(AppSettings& settings, std::optional<qint64> localPortOverride,
                          const std::optional<QList<VlessProfile>>& profilesOverride)
{
    // The override replaces the selected profiles, and its presence also marks the document as a
    // probe's in the rules below.
    const QList<VlessProfile> candidates = profilesOverride ? *profilesOverride : settings.selectedProfiles();
    const Nodes selection = selectNodes(candidates, settings.goodNodeKey, nullptr);
    std::vector<const VlessProfile*> nodes = selection.list;
    // Counted after filtering, so refused profiles do not count toward the limit.
    if (std::ssize(nodes) > nodeLimit)
        throw StateError(QStringLiteral("Лимит конфигурации: 5000 узлов."));
    // With no writable node, the settings' single profile is written alone and unfiltered, so the
    // document always has a node-0000 outbound for the balancer.
    if (nodes.empty())
        nodes.push_back(&settings.profile());

    const qint64 basePort = localPortOverride.value_or(defaultBasePort);
    // The first node's sniffing flag decides for both inbounds; after the rotation that is the
    // good node whenever it was found.
    const bool sniff = nodes.front()->sniffEnabled;
    const Json domains = directDomainList(settings.directDomains);

    Json rules = Json::array();
    if (!domains.empty())
        rules.push_back(
            Json{{"type", "field"}, {"domain", domains}, {"outboundTag", fromQString(directTag)}});
    // Rules are tried in order: direct domains, private addresses, the optional Russian lists, and
    // last all TCP and UDP traffic to the balancer.
    rules.push_back(Json{
        {"type", "field"}, {"ip", Json::array({"geoip:private"})}, {"outboundTag", fromQString(directTag)}});
    // A probe's document measures its one node and names no list beyond the private
    // addresses, so that data files without the Russian lists never fail a probe.
    if (!profilesOverride && settings.russianSitesDirect) {
        rules.push_back(Json{{"type", "field"},
                             {"domain", Json::array({fromQString(russianSitesList)})},
                             {"outboundTag", fromQString(directTag)}});
        rules.push_back(Json{{"type", "field"},
                             {"ip", Json::array({fromQString(russianAddressesList)})},
                             {"outboundTag", fromQString(directTag)}});
    }
    rules.push_back(
        Json{{"type", "field"}, {"network", "tcp,udp"}, {"balancerTag", fromQString(balancerTag)}});

    Json outbounds = Json::array();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        outbounds.push_back(proxyOutbound(*nodes[i], static_cast<qsizetype>(i)));
    outbounds.push_back(Json{{"protocol", "freedom"}, {"tag", fromQString(directTag)}});
    outbounds.push_back(Json{{"protocol", "blackhole"}, {"tag", fromQString(blockTag)}});

    const Json checkUrl = fromQString(connectivityCheckUrl);
    // Matched by tag prefix, so every node outbound is balanced and observed, while the direct and
    // block outbounds are not.
    const Json nodeSelector = Json::array({fromQString(nodeTagPrefix)});
    Json balancer{{"tag", fromQString(balancerTag)},
                  {"selector", nodeSelector},
                  {"strategy", Json{{"type", "leastPing"}}}};
    if (selection.goodNodeFirst)
        balancer["fallbackTag"] = fromQString(nodeTag(0));
    // Both inbounds listen on loopback only: SOCKS with UDP on the base port and HTTP on the base
    // port + 1. DNS goes to one DoH resolver and asks for IPv4 addresses only.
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
                         {"balancers", Json::array({std::move(balancer)})}}},
        // No "connectivity": after a failed probe the core would check the network with a
        // direct request from the user's own address, outside the tunnel.
        {"burstObservatory", Json{{"subjectSelector", nodeSelector},
                                  {"pingConfig", Json{{"destination", checkUrl},
                                                      {"interval", fromQString(observatoryInterval)},
                                                      {"sampling", observatorySampling},
                                                      {"timeout", "5s"}}}}},
        {"stats", Json::object()}};
    // Moved in last rather than placed in the initializer list, so the node objects are not
    // copied.
    document["outbounds"] = std::move(outbounds);
    return document;
}

QList<LeftOutNode> ConfigBuilder::leftOutNodes(const AppSettings& settings)
{
    QList<LeftOutNode> leftOut;
    const QList<VlessProfile> candidates = settings.selectedProfiles();
    // With no good node key, only filtering matters, and the list keeps the settings order.
    selectNodes(candidates, {}, &leftOut);
    return leftOut;
}

QStringList ConfigBuilder::dataLists(const AppSettings& settings)
{
    if (!settings.russianSitesDirect)
        return {};
    return {russianSitesList, russianAddressesList};
}

std::optional<qsizetype> ConfigBuilder::nodeIndex(QStringView tag)
{
    if (!tag.startsWith(nodeTagPrefix))
        return std::nullopt;
    bool number = false;
    // "node-0012" yields "0012" and so 12. Text that is not a number, or a negative one such as
    // "node--1", gives nullopt.
    const qsizetype index = tag.mid(nodeTagPrefix.size()).toLongLong(&number);
    return number && index >= 0 ? std::optional(index) : std::nullopt;
}

QList<VlessProfile> ConfigBuilder::nodes(const AppSettings& settings)
{
    const QList<VlessProfile> candidates = settings.selectedProfiles();
    QList<VlessProfile> written;
    // Copied out, because the pointers from selectNodes point into the local candidates list.
    // Unlike build, this falls back to no default profile.
    for (const VlessProfile* node : selectNodes(candidates, settings.goodNodeKey, nullptr).list)
        written.append(*node);
    return written;
}

QCoro::Task<QString> ConfigBuilder::write(AppSettings& settings, QByteArray* lastWritten)
{
    // Built in full before anything touches the disk, so a refused document leaves the
    // previous file in place.
    const QByteArray text = JsonText::indented(build(settings));
    const QString file = Store::configFile();
    // The write is skipped when the text equals the last text written and the file still exists.
    if (lastWritten && *lastWritten == text && QFileInfo::exists(file))
        co_return file;
    AtomicFile::write(file, text);
    // Updated only after AtomicFile::write has returned, so an exception leaves the old text
    // remembered.
    if (lastWritten)
        *lastWritten = text;
    co_return file;
}
