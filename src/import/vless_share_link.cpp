// VlessProfileImport::fromUri: one vless:// share link into a server record.

#include "import/import_messages.h"
#include "import/percent_encoding.h"
#include "import/query_parameters.h"
#include "import/uri_reference.h"
#include "import/vless_profile_import.h"
#include "model/core_acceptance.h"

namespace {

// Decodes a user-info or fragment part with PercentEncoding::decodeLenient. An empty result, where
// the escapes do not form UTF-8, is raised as a UriSyntaxError like a broken address, not as a
// FormatError.
QString decodedPart(QStringView raw)
{
    std::optional<QString> text = PercentEncoding::decodeLenient(raw, false);
    if (!text)
        throw UriSyntaxError(
            QStringLiteral("Некорректный адрес: escape-последовательности не образуют UTF-8."));
    return std::move(*text);
}

// The HTTP header disguise of a TCP link: Xray's "header" object of tcpSettings.
Json httpHeaderSettings(const QString& path, const QString& host)
{
    // The result nests as {"header": {"type": "http", "request": {version, method, path,
    // headers}}}. The path and the Host are one-element arrays, and the User-Agent is fixed.
    Json headers = Json::object();
    headers["Host"] = Json::array({JsonText::fromQString(host)});
    headers["User-Agent"] = Json::array({"Mozilla/5.0"});
    Json request = Json::object();
    request["version"] = "1.1";
    request["method"] = "GET";
    request["path"] = Json::array({JsonText::fromQString(path)});
    request["headers"] = std::move(headers);
    Json header = Json::object();
    header["type"] = "http";
    header["request"] = std::move(request);
    Json settings = Json::object();
    settings["header"] = std::move(header);
    return settings;
}

} // namespace

// Parses the trimmed text and requires the vless scheme, a host and user info. It then narrows the
// transport to TCP or XHTTP and the security to none, TLS or REALITY before building the record.
// Every refusal is a FormatError.
VlessProfile VlessProfileImport::fromUri(const QString& text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    const UriReference uri = UriReference::parse(trimmed);
    if (!uri.schemeIs(QLatin1StringView("vless")) || uri.host.isEmpty() || uri.userInfo.isEmpty())
        throw FormatError(ImportMessages::notVlessLink());

    const QueryParameters parameters(uri.query);
    // No type is TCP, and "raw" is the core's current name for it.
    const QString type = parameters.value(u"type").value_or(QString());
    // For example, "type=raw" and a link with no type both give the network "tcp", while "type=ws"
    // fails the next check.
    const bool tcp = type.isEmpty() || type == u"tcp" || type == u"raw";
    const QString security = parameters.value(u"security").value_or(QStringLiteral("none"));
    if ((!tcp && type != u"xhttp") || (security != u"none" && security != u"tls" && security != u"reality"))
        throw FormatError(ImportMessages::unsupportedVless());
    // XHTTP without TLS or REALITY is refused, so every XHTTP record has tlsEnabled set.
    if (!tcp && security == u"none")
        throw FormatError(ImportMessages::unsupportedVless());

    const bool reality = security == u"reality";
    const bool tls = security == u"tls";
    // The path defaults to "/" and feeds both the HTTP header disguise and xhttpPath.
    const QString path = parameters.value(u"path").value_or(QStringLiteral("/"));
    const std::optional<QString> host = parameters.value(u"host");
    Json tcpSettings = Json::object();
    // The header disguise applies only when headerType is exactly "http". Its Host falls back to
    // the address host when the link has no host parameter.
    if (tcp && parameters.value(u"headerType") == QStringLiteral("http"))
        tcpSettings = httpHeaderSettings(path, host.value_or(uri.host));

    // Each parameter is kept only where the configuration uses it, so that two links
    // that differ in a parameter without effect stay one server.
    const auto onlyIf = [&parameters](bool used, QStringView key) {
        // For example, a TCP link carrying "mode=auto" gets an empty xhttpMode, and an XHTTP link
        // carrying "flow" gets an empty flow.
        return used ? parameters.value(key).value_or(QString()) : QString();
    };
    // The defaults are port 443, the address host as serverName, the fingerprint "chrome", and a
    // fixed display name when the fragment is absent or empty. The UUID is the decoded user info.
    VlessProfile profile{
        .name = uri.fragment && !uri.fragment->isEmpty() ? decodedPart(*uri.fragment)
                                                         : QStringLiteral("Основной канал"),
        .server = uri.host,
        .port = uri.port.value_or(443),
        .uuid = decodedPart(uri.userInfo),
        .flow = onlyIf(tcp, u"flow"), // Vision never connects over XHTTP
        .network = tcp ? QStringLiteral("tcp") : QStringLiteral("xhttp"),
        .tcpSettings = std::move(tcpSettings),
        .serverName = parameters.value(u"sni").value_or(uri.host),
        .publicKey = parameters.value(u"pbk").value_or(QString()),
        .shortId = parameters.value(u"sid").value_or(QString()),
        .spiderX = onlyIf(reality, u"spx"),
        .xhttpPath = path,
        .xhttpHost = tcp ? QString() : host.value_or(QString()),
        .xhttpMode = onlyIf(!tcp, u"mode"),
        .realityEnabled = reality,
        .tlsEnabled = reality || tls,
        .fingerprint = parameters.value(u"fp").value_or(QStringLiteral("chrome")),
        .alpn = onlyIf(tls, u"alpn"),
        .sniffEnabled = true,
        .source = {},
        .subscriptionGroupId = {},
    };
    // The finished record can still be refused by CoreAcceptance, and the refusal text becomes the
    // FormatError.
    if (const std::optional<QString> refusal = CoreAcceptance::refusal(profile))
        throw FormatError(*refusal);
    return profile;
}
