#include "import/subscription_body.h"

#include "import/import_messages.h"
#include "import/lenient_base64.h"
#include "import/outbound_walk.h"
#include "import/strict_utf8.h"
#include "platform/errors.h"

#include <QHash>
#include <QSet>
#include <vector>

namespace SubscriptionBody {

namespace {

constexpr QChar byteOrderMark(0xFEFF);

using Lines = std::vector<QStringView>;

// Removes the first U+FEFF of text, in place, and returns the rest trimmed.
QStringView withoutByteOrderMark(QString& text)
{
    if (const qsizetype mark = text.indexOf(byteOrderMark); mark >= 0)
        text.remove(mark, 1);
    return QStringView(text).trimmed();
}

Lines splitLines(QStringView text)
{
    // A carriage return before a line feed belongs to the break; trimming takes it off.
    Lines lines;
    for (const QStringView piece : text.tokenize(u'\n')) {
        const QStringView line = piece.trimmed();
        if (!line.isEmpty())
            lines.push_back(line);
    }
    return lines;
}

bool isLink(QStringView line)
{
    return line.startsWith(u"vless://");
}

bool hasLink(const Lines& lines)
{
    for (const QStringView line : lines) {
        if (isLink(line))
            return true;
    }
    return false;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A line of another scheme (vmess, trojan, ss, hysteria2...): counted as skipped.
// Comments, plain words and http(s) addresses are not.
bool isUnsupportedLine(QStringView line)
{
    if (line.isEmpty() || !isAsciiLetter(line.front().unicode()))
        return false;
    qsizetype i = 1;
    while (i < line.size()) {
        const char16_t c = line[i].unicode();
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '.' && c != '-')
            break;
        ++i;
    }
    if (!line.sliced(i).startsWith(u"://"))
        return false;
    return !line.startsWith(u"http://") && !line.startsWith(u"https://") && !isLink(line);
}

bool startsStructured(QStringView text)
{
    return text.startsWith(u'{') || text.startsWith(u'[');
}

} // namespace

qint64 utf8Length(QStringView text)
{
    qint64 length = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    return length;
}

SubscriptionImportResult import(QStringView text, const QString& sourceLabel)
{
    QString ownText; // set only when a byte-order mark must be cut out of the middle
    QStringView body = text;
    if (const qsizetype mark = text.indexOf(byteOrderMark); mark == 0) {
        body = text.sliced(1);
    } else if (mark > 0) {
        ownText = text.toString();
        ownText.remove(mark, 1);
        body = ownText;
    }
    body = body.trimmed();

    OutboundWalkResult walk;
    if (startsStructured(body)) {
        const auto document = JsonReader::parse(body, {.maxDepth = maxJsonDepth,
                                                       .beyond = JsonReader::Beyond::Mark,
                                                       .filter = OutboundWalk::memberFilter});
        if (document)
            walk = OutboundWalk::collect(*document, sourceLabel);
    }

    Lines lines = splitLines(body);
    QString decoded; // the lines of a Base64 body point into it
    if (!hasLink(lines)) {
        // The standard and the URL-safe reading take the same characters and so agree;
        // one decoding stands for both.
        const std::optional<QByteArray> bytes = LenientBase64::decode(body, true);
        std::optional<QString> utf8 = bytes ? StrictUtf8::decode(*bytes) : std::nullopt;
        if (utf8) {
            decoded = std::move(*utf8);
            const QStringView decodedText = withoutByteOrderMark(decoded);
            if (startsStructured(decodedText)) {
                // A JSON body in Base64 is a whole import of its own; a failure there
                // leaves this body to the no-profile message below.
                try {
                    SubscriptionImportResult inner = import(decodedText, sourceLabel);
                    for (VlessProfile& profile : inner.profiles)
                        profile.source = sourceLabel;
                    return inner;
                } catch (const std::exception&) {
                }
            } else {
                lines = splitLines(decodedText);
            }
        }
    }

    const bool anyLink = hasLink(lines);
    if (!anyLink && walk.profiles.isEmpty())
        throw FormatError(ImportMessages::noSupportedProfile());

    SubscriptionImportResult result;
    QSet<QString> keys;
    qint64 duplicates = 0;
    const auto keep = [&](VlessProfile&& profile) {
        QString key = profile.dedupeKey();
        if (keys.contains(key)) {
            ++duplicates;
            return;
        }
        keys.insert(std::move(key));
        if (keys.size() > maxProfiles)
            throw FormatError(ImportMessages::tooManyProfiles());
        result.profiles.append(std::move(profile));
    };

    // The walk's profiles are de-duplicated in their own list, which saves a second one.
    result.profiles = std::move(walk.profiles);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < result.profiles.size(); ++i) {
        QString key = result.profiles[i].dedupeKey();
        if (keys.contains(key)) {
            ++duplicates;
            continue;
        }
        keys.insert(std::move(key));
        if (keys.size() > maxProfiles)
            throw FormatError(ImportMessages::tooManyProfiles());
        if (kept != i)
            result.profiles[kept] = std::move(result.profiles[i]);
        ++kept;
    }
    result.profiles.erase(result.profiles.begin() + kept, result.profiles.end());

    qint64 unparsable = 0;
    qint64 unsupported = 0;
    // The same link text always reads the same way: a repeat is a duplicate (or again
    // unparsable) without being parsed twice. Subscriptions repeat their links a lot.
    QHash<QStringView, bool> seenLinks;
    for (const QStringView line : lines) {
        if (!isLink(line)) {
            if (isUnsupportedLine(line))
                ++unsupported;
            continue;
        }
        if (const auto seen = seenLinks.constFind(line); seen != seenLinks.cend()) {
            ++(*seen ? duplicates : unparsable);
            continue;
        }
        VlessProfile profile;
        try {
            profile = VlessProfile::fromUri(line.toString());
        } catch (const std::exception&) {
            seenLinks.insert(line, false);
            ++unparsable;
            continue;
        }
        seenLinks.insert(line, true);
        profile.source = sourceLabel;
        keep(std::move(profile));
    }

    if (result.profiles.isEmpty())
        throw FormatError(ImportMessages::linksButNoProfile());
    result.skipped = unsupported + walk.skipped + unparsable + duplicates;
    return result;
}

} // namespace SubscriptionBody
