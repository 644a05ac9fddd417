// VlessProfileImport::importDetailed and VlessProfileImport::safeSource: whatever the user pasted
// (a link, an address, an encrypted link, a wrapper or a whole body) into servers.

#include "import/import_messages.h"
#include "import/percent_encoding.h"
#include "import/subscription_body.h"
#include "import/subscription_download.h"
#include "import/subscription_import_result.h"
#include "import/uri_reference.h"
#include "import/vless_profile_import.h"
#include "import/yuxo_crypt1.h"
#include "platform/errors.h"

namespace {

bool isWebAddress(const std::optional<UriReference>& uri)
{
    return uri && (uri->schemeIs(QLatin1StringView("http")) || uri->schemeIs(QLatin1StringView("https")));
}

bool hasScheme(const std::optional<UriReference>& uri, const char* scheme)
{
    return uri && uri->schemeIs(QLatin1StringView(scheme));
}

QUrl requestUrl(const UriReference& address)
{
    // The reference is re-encoded without its fragment and read by QUrl in strict mode; a
    // rejection surfaces as a PlatformError carrying QUrl's message, not a FormatError.
    const QUrl url = QUrl::fromEncoded(address.toEncoded(false), QUrl::StrictMode);
    if (!url.isValid())
        throw PlatformError(url.errorString());
    return url;
}

} // namespace

QCoro::Task<YuxoCrypt1Payload> VlessProfileImport::decryptYuxoCrypt1(QString text)
{
    co_return YuxoCrypt1::open(text);
}

QString VlessProfileImport::safeSource(const QString& text)
{
    const std::optional<UriReference> uri = UriReference::tryParse(QStringView(text).trimmed());
    // Text that is not an http or https address gets one fixed label.
    if (!isWebAddress(uri))
        return QStringLiteral("Вставленная подписка");
    // Only scheme, host and a port that is not the default: an access token in the
    // path or query never reaches the settings file or the screen.
    const QString scheme = uri->scheme.toString().toLower();
    QString label = scheme + QStringLiteral("://") + uri->host;
    const int defaultPort = scheme == u"http" ? 80 : 443;
    if (uri->port && *uri->port != defaultPort)
        label += u':' + QString::number(*uri->port);
    return label;
}

QCoro::Task<SubscriptionImportResult> VlessProfileImport::importDetailed(QString text)
{
    return importDetailed(std::move(text), SubscriptionDownloadLimits{});
}

QCoro::Task<SubscriptionImportResult> VlessProfileImport::importDetailed(QString input,
                                                                         SubscriptionDownloadLimits limits)
{
    QString text = std::move(input).trimmed();

    {
        const std::optional<UriReference> uri = UriReference::tryParse(text);
        if (hasScheme(uri, "kwoz"))
            throw FormatError(ImportMessages::kwozRefused());

        if (hasScheme(uri, "yuxo") && text.startsWith(u"yuxo://crypt1/")) {
            try {
                const YuxoCrypt1Payload payload = co_await decryptYuxoCrypt1(text);
                // The decrypted address goes through every step again with the same limits, so it
                // may itself be a wrapper or a web address.
                SubscriptionImportResult result = co_await importDetailed(payload.url, limits);
                // The payload's name replaces the default only when exactly one server came back
                // still carrying the default name.
                if (payload.name && result.profiles.size() == 1 &&
                    result.profiles.front().name == u"Основной канал")
                    result.profiles.front().name = *payload.name;
                co_return result;
            } catch (const FormatError&) {
                throw;
            } catch (const std::exception& error) {
                throw FormatError(ImportMessages::crypt1Failed() + errorText(error));
            }
        }

        if (hasScheme(uri, "yuxo") && text.startsWith(u"yuxo://import/")) {
            std::optional<QString> unwrapped = PercentEncoding::decodeStrict(QStringView(text).sliced(14));
            if (!unwrapped)
                throw FormatError(ImportMessages::badImportWrapper());
            text = std::move(*unwrapped);
        }
    }

    // The size is counted in UTF-8 bytes after unwrapping and before any download.
    if (SubscriptionBody::utf8Length(text) > SubscriptionBody::maxTextBytes)
        throw FormatError(ImportMessages::overSizeLimit());

    // A single vless link on one line becomes one profile directly; multi-line text goes to
    // SubscriptionBody.
    if (text.startsWith(u"vless://") && !text.contains(u'\r') && !text.contains(u'\n')) {
        SubscriptionImportResult single;
        single.profiles.append(fromUri(text));
        co_return single;
    }

    // The label is taken before any download, so for a web address only its scheme, host and port
    // are kept.
    const QString label = safeSource(text);
    if (const std::optional<UriReference> address = UriReference::tryParse(text); isWebAddress(address)) {
        SubscriptionDownload::Downloaded downloaded =
            co_await SubscriptionDownload::fetch(requestUrl(*address), limits);
        SubscriptionImportResult result = SubscriptionBody::import(downloaded.body, label);
        result.downloaded = true;
        result.facts = std::move(downloaded.facts.facts);
        result.headerProblems = std::move(downloaded.facts.problems);
        co_return result;
    }
    // Anything that is neither a single link nor a web address is read as a subscription body.
    co_return SubscriptionBody::import(text, label);
}
