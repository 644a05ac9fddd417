#pragma once

// Turns the settings into the Xray core's configuration document: one VLESS outbound
// per usable selected server that the core accepts, direct domains and private
// addresses (and, when asked, Russian sites) outside the tunnel, everything else balanced
// by least ping, with the server known to work as the balancer's fallback. Also cleans and
// checks direct domains.

#include "model/app_settings.h"
#include "model/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <optional>

// A selected server that the configuration leaves out, and why the core would refuse it.
struct LeftOutNode {
    QString name;
    QString reason;
};

class ConfigBuilder {
public:
    // SOCKS inbound on the base port, HTTP inbound on the next one.
    static constexpr qint64 defaultBasePort = 17808;
    static constexpr qsizetype nodeLimit = 5000;

    static inline const QString nodeTagPrefix = QStringLiteral("node-");
    static inline const QString balancerTag = QStringLiteral("auto-latency");
    static inline const QString directTag = QStringLiteral("direct");
    static inline const QString blockTag = QStringLiteral("block");
    // The core's own lists of Russian sites and addresses, in geosite.dat and geoip.dat,
    // that go direct when the user asks for it.
    static inline const QString russianSitesList = QStringLiteral("geosite:category-ru");
    static inline const QString russianAddressesList = QStringLiteral("geoip:ru");
    static inline const QString socksInboundTag = QStringLiteral("socks-in");
    static inline const QString httpInboundTag = QStringLiteral("http-in");

    // The one address whose 204 answer proves a working path: the core's observatory,
    // the tunnel check and the latency probes all ask it.
    static inline const QString connectivityCheckUrl = QStringLiteral("https://www.gstatic.com/generate_204");
    static inline const QString dnsResolverAddress = QStringLiteral("1.1.1.1");

    // The observatory measures each node about once per interval, keeping the last
    // samples: a full HTTPS request through every node every second would load the
    // servers and the log for nothing while the session idles.
    static inline const QString observatoryInterval = QStringLiteral("30s");
    static constexpr int observatorySampling = 3;

    // The document for the core. Nodes the core would refuse are left out (see
    // leftOutNodes); the remembered good node, when it is among the nodes, is written
    // first and named as the balancer's fallback. Throws StateError above nodeLimit nodes.
    static Json build(AppSettings& settings, std::optional<qint64> localPortOverride = std::nullopt,
                      const std::optional<QList<VlessProfile>>& profilesOverride = std::nullopt);

    // Writes build(settings) to Store::configFile() and returns that path. On any
    // failure the previous file stays as it was. Given the text it last wrote, it writes
    // only when the text differs or the file is gone, and keeps the new text there.
    static QCoro::Task<QString> write(AppSettings& settings, QByteArray* lastWritten = nullptr);

    // The usable selected servers that build() leaves out, in settings order, each with
    // the reason the core would refuse it.
    static QList<LeftOutNode> leftOutNodes(const AppSettings& settings);

    // The servers build() writes as nodes, in the order of their tags: the one tagged
    // node-0000 first. Empty when no selected server can be written.
    static QList<VlessProfile> nodes(const AppSettings& settings);

    // The node a tag names, as it stands in the core's output ("node-0012" is 12).
    static std::optional<qsizetype> nodeIndex(QStringView tag);

    // The lists of the core's data files that the session's document names beyond the
    // private addresses every core has ("geosite:category-ru", "geoip:ru"), in the order
    // the rules name them.
    static QStringList dataLists(const AppSettings& settings);

    static QString normalizeDomain(const QString& text);
    static bool validateDomain(const QString& text);
    static const QRegularExpression& domainRe();

private:
    static Json proxyOutbound(const VlessProfile& profile, qsizetype index);
};
