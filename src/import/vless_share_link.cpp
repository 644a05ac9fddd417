// VlessProfileImport::fromUri: one vless:// share link into a server record.

#include "import/import_messages.h"
#include "import/percent_encoding.h"
#include "import/query_parameters.h"
#include "import/uri_reference.h"
#include "import/vless_profile_import.h"

namespace {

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

VlessProfile VlessProfileImport::fromUri(const QString& text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    const UriReference uri = UriReference::parse(trimmed);
    if (!uri.schemeIs(QLatin1StringView("vless")) || uri.host.isEmpty() || uri.userInfo.isEmpty())
        throw FormatError(ImportMessages::notVlessLink());

    const QueryParameters parameters(uri.query);
    const QString type = parameters.value(u"type").value_or(QString());
    const QString security = parameters.value(u"security").value_or(QStringLiteral("none"));
    const bool tcp = type == u"tcp";
    if ((!tcp && type != u"xhttp") || (security != u"none" && security != u"tls" && security != u"reality"))
        throw FormatError(ImportMessages::unsupportedVless());
    if (!tcp && security == u"none")
        throw FormatError(ImportMessages::unsupportedVless());

    const bool reality = security == u"reality";
    const std::optional<QString> publicKey = parameters.value(u"pbk");
    const std::optional<QString> shortId = parameters.value(u"sid");
    if (reality && (!publicKey || publicKey->isEmpty() || !shortId || shortId->isEmpty()))
        throw FormatError(ImportMessages::realityNeedsKeys());

    const QString path = parameters.value(u"path").value_or(QStringLiteral("/"));
    Json tcpSettings = Json::object();
    if (tcp && parameters.value(u"headerType") == QStringLiteral("http"))
        tcpSettings = httpHeaderSettings(path, parameters.value(u"host").value_or(uri.host));

    return VlessProfile{
        .name = uri.fragment && !uri.fragment->isEmpty() ? decodedPart(*uri.fragment)
                                                         : QStringLiteral("Основной канал"),
        .server = uri.host,
        .port = uri.port.value_or(443),
        .uuid = decodedPart(uri.userInfo),
        .flow = parameters.value(u"flow").value_or(QString()),
        .network = type,
        .tcpSettings = std::move(tcpSettings),
        .serverName = parameters.value(u"sni").value_or(uri.host),
        .publicKey = publicKey.value_or(QString()),
        .shortId = shortId.value_or(QString()),
        .xhttpPath = path,
        .realityEnabled = reality,
        .tlsEnabled = reality || security == u"tls",
        .fingerprint = parameters.value(u"fp").value_or(QStringLiteral("chrome")),
        .sniffEnabled = true,
        .source = {},
        .subscriptionGroupId = {},
    };
}
