#include "import/subscription_body.h"

#include "import/import_messages.h"
#include "import/lenient_base64.h"
#include "import/outbound_walk.h"
#include "import/strict_utf8.h"
#include "import/vless_profile_import.h"
#include "platform/errors.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>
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

// A refusal's own message, without the kind's prefix: it is quoted inside another one.
QString refusalText(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const AppError*>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

bool startsStructured(QStringView text)
{
    return text.startsWith(u'{') || text.startsWith(u'[');
}

} // namespace

qint64 utf8Length(QStringView text)
{
    qint64 length = 0;
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p != end) {
        // Runs of ASCII, four units at a time: a byte each.
        for (quint64 units; end - p >= 4; p += 4, length += 4) {
            std::memcpy(&units, p, sizeof units);
            if (units & 0xFF80FF80FF80FF80ULL)
                break;
        }
        if (p == end)
            break;
        const char16_t c = *p++;
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p)) {
            length += 4;
            ++p;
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

    // De-duplication keeps the first profile of each key, the walk's before the links'.
    QSet<QString> keys;
    qint64 duplicates = 0;
    // Whether the profile's key is new; fails once more than maxProfiles are kept.
    const auto isNew = [&](const VlessProfile& profile) {
        const qsizetype before = keys.size();
        keys.insert(profile.dedupeKey());
        if (keys.size() == before) {
            ++duplicates;
            return false;
        }
        if (keys.size() > maxProfiles)
            throw FormatError(ImportMessages::tooManyProfiles());
        return true;
    };

    OutboundWalkResult walk;
    bool json = false;
    if (startsStructured(body)) {
        if (const std::optional<JsonReader::Parsed> document = JsonReader::Parsed::read(body)) {
            json = true;
            // A repeat is dropped as soon as it is found, so that a body that repeats its
            // servers never holds all the repeats at once.
            walk = OutboundWalk::collect(document->root(), maxJsonDepth, sourceLabel, isNew);
        }
    }

    // Every line of a JSON text begins with a JSON token, so none is a link or a line of
    // another scheme, and a text that begins with a bracket is no Base64: the lines of a
    // JSON body need not be looked at.
    Lines lines = json ? Lines{} : splitLines(body);
    QString decoded; // the lines of a Base64 body point into it
    if (!json && !hasLink(lines)) {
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
    if (!anyLink && walk.profiles.isEmpty()) {
        QString message = ImportMessages::noSupportedProfile();
        if (!lines.empty())
            message += ImportMessages::noServerAmongLines(std::ssize(lines));
        if (walk.skipped > 0)
            message += ImportMessages::configurationServersRefused(walk.skipped);
        throw FormatError(message);
    }

    // The walk kept its first profile of each key, before any link.
    SubscriptionImportResult result;
    result.profiles = std::move(walk.profiles);

    qint64 unparsable = 0;
    qint64 unsupported = 0;
    // The same link text always reads the same way: a repeat is a duplicate (or again
    // unparsable) without being parsed twice. Subscriptions repeat their links a lot.
    QHash<QStringView, bool> seenLinks;
    QString firstRefusal; // why the first refused link was refused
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
            profile = VlessProfileImport::fromUri(line.toString());
        } catch (const std::exception& error) {
            if (firstRefusal.isEmpty())
                firstRefusal = refusalText(error);
            seenLinks.insert(line, false);
            ++unparsable;
            continue;
        }
        seenLinks.insert(line, true);
        profile.source = sourceLabel;
        if (isNew(profile))
            result.profiles.append(std::move(profile));
    }

    if (result.profiles.isEmpty()) {
        const qsizetype links = std::count_if(lines.cbegin(), lines.cend(), isLink);
        throw FormatError(ImportMessages::linksButNoProfile() +
                          ImportMessages::noServerAmongLinks(std::ssize(lines), links, firstRefusal));
    }
    result.skipped = unsupported + walk.skipped + unparsable + duplicates;
    return result;
}

} // namespace SubscriptionBody
