/*
 * Reads the provider headers of a subscription response into SubscriptionFacts plus a list of
 * problem lines. read looks each header up by name, ignoring case, and hands its raw bytes to one
 * parser: parseUserInfo for the usage counts, parseProfileTitle for the title, fileNameOf on
 * content-disposition only when that title came out empty, and parseUpdateInterval for the
 * interval. A parser reports an unreadable value with an empty optional or an empty string. read
 * turns such failures of usage and interval into problem lines, while a failed title simply stays
 * empty. Titles from both sources end in cleanTitle.
 */
#include "import/subscription_headers.h"

#include "import/percent_encoding.h"
#include "import/strict_utf8.h"

#include <array>

namespace SubscriptionHeaders {

namespace {

// The position of a name here is the index of its slot in parseUserInfo's counts, which are read
// back as upload, download, total and expire in this order.
constexpr std::array<QLatin1StringView, 4> kUsageMembers{
    QLatin1StringView("upload"), QLatin1StringView("download"), QLatin1StringView("total"),
    QLatin1StringView("expire")};

// Only ASCII digits pass, so "+5", "-1", " 5" and "1e3" give nothing, as does empty text;
// toLongLong then refuses a digit string too large for qint64.
std::optional<qint64> nonNegativeCount(QStringView text)
{
    if (text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Splits at the separator where it stands outside a quoted string.
QList<QStringView> splitOutsideQuotes(QStringView text, QChar separator)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes a backslash skips the next character, so an escaped quote does not close
        // the string: a;"b\";c";d splits into a, "b\";c" and d.
        if (quoted && c == u'\\') {
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == separator) {
            parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last separator is always appended, so even empty text gives one part and
    // a trailing separator gives an empty last part.
    parts.append(text.sliced(start));
    return parts;
}

QString unquoted(QStringView value)
{
    // Only a value wrapped in a pair of double quotes is unescaped; anything else, such as abc or
    // a lone ", comes back unchanged.
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
        return value.toString();
    QString text;
    const QStringView inner = value.sliced(1, value.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // Each backslash is dropped and the character after it kept, so "a\"b" becomes a"b; a
        // backslash as the last inner character is kept as it is.
        if (inner[i] == u'\\' && i + 1 < inner.size())
            ++i;
        text += inner[i];
    }
    return text;
}

// RFC 8187: charset'language'percent-encoded bytes; only UTF-8 is read.
std::optional<QString> extendedValue(QStringView value)
{
    const qsizetype firstQuote = value.indexOf(u'\'');
    const qsizetype secondQuote = firstQuote < 0 ? -1 : value.indexOf(u'\'', firstQuote + 1);
    // Without a second apostrophe, or with any charset other than UTF-8, such as
    // iso-8859-1'en'%A3, the value gives nothing; the language between the apostrophes is ignored.
    if (secondQuote < 0 || value.first(firstQuote).compare(u"UTF-8", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return PercentEncoding::decodeStrict(value.sliced(secondQuote + 1));
}

QString withoutFolders(const QString& name)
{
    // Keeps what follows the last slash of either kind, so dir\sub/list.txt becomes list.txt and a
    // name ending in a slash becomes empty.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return slash < 0 ? name : name.sliced(slash + 1);
}

} // namespace

std::optional<SubscriptionUsage> parseUserInfo(QByteArrayView value)
{
    // Latin-1 maps every byte to one character, so the conversion itself never fails; non-ASCII
    // bytes are refused later by the digit check.
    const QString text = QString::fromLatin1(value);
    std::array<std::optional<qint64>, kUsageMembers.size()> counts{};
    for (const QStringView piece : QStringView(text).split(u';')) {
        const QStringView member = piece.trimmed();
        // Empty pieces are skipped, so "upload=1;;download=2;" is accepted.
        if (member.isEmpty())
            continue;
        const qsizetype equals = member.indexOf(u'=');
        // Refuses both a member without "=" and one with nothing before it, such as "=5".
        if (equals <= 0)
            return std::nullopt;
        const QStringView name = member.first(equals).trimmed();
        const auto known = std::find_if(kUsageMembers.begin(), kUsageMembers.end(), [&](QLatin1StringView k) {
            return name.compare(k, Qt::CaseInsensitive) == 0;
        });
        // An unknown name is skipped before its value is looked at, so "foo=bar" does not fail the
        // header.
        if (known == kUsageMembers.end())
            continue;
        std::optional<qint64>& slot = counts[static_cast<std::size_t>(known - kUsageMembers.begin())];
        const std::optional<qint64> count = nonNegativeCount(member.sliced(equals + 1).trimmed());
        // A known member given twice fails even when both values agree.
        if (slot || !count)
            return std::nullopt;
        slot = count;
    }
    // Absent members default to 0: "total=100" gives upload 0, download 0, total 100, expire 0,
    // while text of unknown members only gives nothing.
    if (std::none_of(counts.begin(), counts.end(), [](const auto& count) { return count.has_value(); }))
        return std::nullopt;
    return SubscriptionUsage{.upload = counts[0].value_or(0),
                             .download = counts[1].value_or(0),
                             .total = counts[2].value_or(0),
                             .expire = counts[3].value_or(0)};
}

QString cleanTitle(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        // Characters of these three categories are removed wherever they stand, not replaced, so a
        // tab inside "a\tb" leaves "ab".
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            continue;
        clean += c;
    }
    clean = clean.trimmed();
    if (clean.size() > kMaxTitleLength) {
        // Never half of a surrogate pair.
        qsizetype cut = kMaxTitleLength;
        // A cut at kMaxTitleLength would keep a high surrogate whose low half lies beyond it, so
        // the whole pair goes; the second trim removes blanks the cut exposed, so the result can
        // be shorter than the limit.
        if (clean[cut - 1].isHighSurrogate())
            --cut;
        clean = clean.first(cut).trimmed();
    }
    return clean;
}

QString parseProfileTitle(QByteArrayView value)
{
    const QByteArrayView trimmed = value.trimmed();
    constexpr QByteArrayView kBase64Prefix("base64:");
    std::optional<QString> text;
    // The "base64:" prefix is matched case-sensitively on the trimmed bytes; any invalid Base64
    // character aborts decoding and gives an empty title, as do decoded bytes that are not UTF-8.
    if (trimmed.startsWith(kBase64Prefix)) {
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(trimmed.sliced(kBase64Prefix.size()).trimmed().toByteArray(),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            text = StrictUtf8::decode(*decoded);
    } else {
        text = StrictUtf8::decode(trimmed);
    }
    // Unreadable text and text that cleans to nothing both give an empty string, which read takes
    // as no title.
    return text ? cleanTitle(*text) : QString();
}

QString fileNameOf(QByteArrayView contentDisposition)
{
    // The whole header must be UTF-8, else no file name is read at all.
    const std::optional<QString> text = StrictUtf8::decode(contentDisposition);
    if (!text)
        return {};
    std::optional<QString> plain;
    std::optional<QString> extended;
    const QList<QStringView> parts = splitOutsideQuotes(*text, u';');
    // The first part is the disposition type itself.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringView part = parts[i].trimmed();
        const qsizetype equals = part.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QStringView name = part.first(equals).trimmed();
        const QStringView value = part.sliced(equals + 1).trimmed();
        // A parameter given more than once keeps its last value; an unreadable filename* resets
        // extended to nothing, so the plain filename is then used.
        if (name.compare(u"filename*", Qt::CaseInsensitive) == 0)
            extended = extendedValue(value);
        else if (name.compare(u"filename", Qt::CaseInsensitive) == 0)
            plain = unquoted(value);
    }
    // filename* is preferred, but one that is empty once folders are stripped and cleaned yields
    // to the plain filename.
    for (const std::optional<QString>& name : {extended, plain}) {
        if (!name)
            continue;
        const QString clean = cleanTitle(withoutFolders(*name));
        if (!clean.isEmpty())
            return clean;
    }
    return {};
}

std::optional<int> parseUpdateInterval(QByteArrayView value)
{
    // The digit check refuses "+12" and "12h"; blanks around the number are trimmed, so " 24 "
    // reads as 24 when within the bounds.
    const std::optional<qint64> hours = nonNegativeCount(QString::fromLatin1(value.trimmed()));
    if (!hours || *hours < SubscriptionFacts::kMinIntervalHours ||
        *hours > SubscriptionFacts::kMaxIntervalHours)
        return std::nullopt;
    // The cast cannot lose digits, since the value has already been checked against the interval
    // bounds.
    return static_cast<int>(*hours);
}

Read read(const QList<QPair<QByteArray, QByteArray>>& headers)
{
    // The first header with a matching name is used; later duplicates are ignored.
    const auto find = [&headers](QByteArrayView name) -> std::optional<QByteArray> {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return std::nullopt;
    };
    Read read;
    if (const std::optional<QByteArray> userInfo = find("subscription-userinfo")) {
        read.facts.usage = parseUserInfo(*userInfo);
        if (!read.facts.usage)
            read.problems << QStringLiteral("Заголовок subscription-userinfo не распознан и пропущен.");
    }
    if (const std::optional<QByteArray> title = find("profile-title"))
        read.facts.title = parseProfileTitle(*title);
    // content-disposition is consulted only when profile-title is absent, unreadable or empty once
    // cleaned.
    if (read.facts.title.isEmpty()) {
        if (const std::optional<QByteArray> disposition = find("content-disposition"))
            read.facts.title = fileNameOf(*disposition);
    }
    if (const std::optional<QByteArray> interval = find("profile-update-interval")) {
        read.facts.updateIntervalHours = parseUpdateInterval(*interval);
        if (!read.facts.updateIntervalHours)
            read.problems << QStringLiteral("Заголовок profile-update-interval не распознан: подписка "
                                            "обновляется раз в 12 часов.");
    }
    return read;
}

} // namespace SubscriptionHeaders
