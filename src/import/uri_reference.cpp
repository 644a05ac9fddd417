/*
 * Parses a URI reference into UriReference's fields and writes it back out. parseInto reads left
 * to right: a scheme up to the first ":" before any "/", "?" or "#", then the fragment and query
 * split off, then an authority after "//" split into user info, host and port, the rest left as
 * path; the first failure returns a reason. parse turns that reason into a UriSyntaxError and
 * tryParse into an empty optional. toEncoded rebuilds the text, lowercasing the scheme, bracketing
 * IP-literal hosts and passing user info, path, query and fragment through encodeLenientPart. The
 * helpers check hosts as IPv4, IPv6 or IPvFuture literals.
 */
#include "import/uri_reference.h"

#include "import/percent_encoding.h"

#include <QList>

using namespace PercentEncoding;

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isSchemeCharacter(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.';
}

bool escapeAt(QStringView text, qsizetype i)
{
    // An escape needs "%" and two hex digits, so "%4" at the end of the text or "%zz" is not one.
    return text[i] == u'%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
}

// Characters of a host name: unreserved, sub-delims, escapes and the extras.
bool holdsOnly(QStringView text, QStringView extras)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isUnreserved(c) || isSubDelimiter(c) || extras.contains(c))
            continue;
        // An escape such as "%41" consumes three characters; a lone "%" or any non-ASCII character
        // fails the host.
        if (escapeAt(text, i)) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

bool isDecimalOctet(QStringView text)
{
    // One to three digits with no leading zero except "0" itself: "255" passes, "256" and "01"
    // fail.
    if (text.isEmpty() || text.size() > 3 || (text.size() > 1 && text.front() == u'0'))
        return false;
    int value = 0;
    for (const QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return value <= 255;
}

bool isIpv4(QStringView text)
{
    int parts = 0;
    // Empty parts are kept and fail as octets, so "1..2.3" is refused; exactly four parts are
    // needed, so "1.2.3" fails too.
    for (const QStringView part : text.tokenize(u'.')) {
        if (++parts > 4 || !isDecimalOctet(part))
            return false;
    }
    return parts == 4;
}

// Counts the 16-bit groups of one side of an IPv6 literal; a trailing IPv4 part counts two.
bool countGroups(QStringView text, bool ipv4AllowedLast, int& groups)
{
    groups = 0;
    // An empty side counts zero groups, as on the left of "::1".
    if (text.isEmpty())
        return true;
    const QList<QStringView> pieces = text.split(u':');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i];
        if (ipv4AllowedLast && i == pieces.size() - 1 && piece.contains(u'.')) {
            if (!isIpv4(piece))
                return false;
            groups += 2;
            continue;
        }
        // An empty piece, as from a trailing single ":", fails.
        if (piece.isEmpty() || piece.size() > 4)
            return false;
        for (const QChar c : piece) {
            if (!isHexDigit(c))
                return false;
        }
        ++groups;
    }
    return true;
}

bool isIpv6(QStringView text)
{
    const qsizetype gap = text.indexOf(u"::");
    int groups = 0;
    if (gap < 0)
        return countGroups(text, true, groups) && groups == 8;
    // A second "::" fails, which also refuses ":::".
    if (text.indexOf(u"::", gap + 1) >= 0)
        return false;
    int before = 0;
    int after = 0;
    return countGroups(text.first(gap), false, before) && countGroups(text.sliced(gap + 2), true, after) &&
           before + after <= 7;
}

bool isIpFuture(QStringView text)
{
    // "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
    if (text.size() < 4 || (text.front() != u'v' && text.front() != u'V'))
        return false;
    const qsizetype dot = text.indexOf(u'.');
    // A dot at index 1 would leave no hex digit after "v", and a final dot no address; "v1.x"
    // passes.
    if (dot < 2 || dot == text.size() - 1)
        return false;
    for (const QChar c : text.sliced(1, dot - 1)) {
        if (!isHexDigit(c))
            return false;
    }
    for (const QChar c : text.sliced(dot + 1)) {
        if (!isUnreserved(c) && !isSubDelimiter(c) && c != u':')
            return false;
    }
    return true;
}

const QString& syntaxPrefix()
{
    static const QString prefix = QStringLiteral("Некорректный адрес: ");
    return prefix;
}

// Parses into uri; on failure returns the reason and leaves uri half filled.
std::optional<QString> parseInto(QStringView text, UriReference& uri)
{
    QStringView rest = text;

    // Scheme: the text before a ":" that comes before any "/", "?" or "#".
    qsizetype stop = 0;
    while (stop < rest.size() && rest[stop] != u':' && rest[stop] != u'/' && rest[stop] != u'?' &&
           rest[stop] != u'#')
        ++stop;
    // Text whose first ":" comes after a "/", "?" or "#" has no scheme: "host/a:b" is all path.
    if (stop < rest.size() && rest[stop] == u':') {
        const QStringView scheme = rest.first(stop);
        // A scheme must start with an ASCII letter, so "1a:x" fails.
        if (scheme.isEmpty() || !isAsciiLetter(scheme.front()))
            return QStringLiteral("недопустимая схема.");
        for (const QChar c : scheme) {
            if (!isSchemeCharacter(c))
                return QStringLiteral("недопустимая схема.");
        }
        uri.scheme = scheme;
        rest = rest.sliced(stop + 1);
    }

    // Fragment and query are split off first: they may hold any character.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        uri.fragment = rest.sliced(hash + 1);
        rest = rest.first(hash);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        uri.query = rest.sliced(question + 1);
        rest = rest.first(question);
    }

    if (rest.startsWith(u"//")) {
        uri.hasAuthority = true;
        rest = rest.sliced(2);
        // The authority ends at the first "/"; any "?" or "#" is already gone.
        qsizetype end = rest.indexOf(u'/');
        if (end < 0)
            end = rest.size();
        QStringView authority = rest.first(end);
        rest = rest.sliced(end);

        // The user info ends at the last "@": an "@" inside it is read as escaped.
        if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
            uri.hasUserInfo = true;
            uri.userInfo = authority.first(at);
            authority = authority.sliced(at + 1);
        }

        QStringView portText;
        bool hasPort = false;
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            if (close < 0)
                return QStringLiteral("незакрытая квадратная скобка в адресе IPv6.");
            const QStringView literal = authority.sliced(1, close - 1);
            if (!isIpv6(literal) && !isIpFuture(literal))
                return QStringLiteral("неверный адрес IPv6.");
            // Inside brackets case is folded and only ":port" may follow the "]".
            uri.host = literal.toString().toLower();
            uri.hostIsIpLiteral = true;
            const QStringView after = authority.sliced(close + 1);
            if (!after.isEmpty()) {
                if (after.front() != u':')
                    return QStringLiteral("лишние символы после адреса IPv6.");
                hasPort = true;
                portText = after.sliced(1);
            }
        } else {
            // The first colon splits host from port, so "host:1:2" fails the digit check on "1:2";
            // an empty host is accepted.
            const qsizetype colon = authority.indexOf(u':');
            const QStringView host = colon >= 0 ? authority.first(colon) : authority;
            if (!holdsOnly(host, {}))
                return QStringLiteral("недопустимый символ в имени сервера.");
            uri.host = host.toString().toLower();
            if (colon >= 0) {
                hasPort = true;
                portText = authority.sliced(colon + 1);
            }
        }

        // An empty port (a bare ":") means no port at all.
        if (hasPort && !portText.isEmpty()) {
            qint64 value = 0;
            for (const QChar c : portText) {
                if (!isAsciiDigit(c))
                    return QStringLiteral("порт должен быть числом от 0 до 65535.");
                // The bound is checked after each digit, so a long digit string stops at the first
                // overflow: "65536" fails, "00080" gives 80 and "0" is allowed.
                value = value * 10 + (c.unicode() - '0');
                if (value > 65535)
                    return QStringLiteral("порт должен быть числом от 0 до 65535.");
            }
            uri.port = static_cast<int>(value);
        }
    }

    // The path is kept as is, possibly empty, and is not checked here.
    uri.path = rest;
    return std::nullopt;
}

} // namespace

bool UriReference::schemeIs(QLatin1StringView name) const
{
    return scheme.compare(name, Qt::CaseInsensitive) == 0;
}

UriReference UriReference::parse(QStringView text)
{
    UriReference uri;
    if (const auto reason = parseInto(text, uri))
        throw UriSyntaxError(syntaxPrefix() + *reason);
    return uri;
}

std::optional<UriReference> UriReference::tryParse(QStringView text)
{
    UriReference uri;
    // The reason is dropped; callers only learn that parsing failed.
    if (parseInto(text, uri))
        return std::nullopt;
    return uri;
}

QByteArray UriReference::toEncoded(bool withFragment) const
{
    QByteArray out;
    if (!scheme.isEmpty())
        out += scheme.toLatin1().toLower() + ':';
    if (hasAuthority) {
        out += "//";
        if (hasUserInfo)
            out += encodeLenientPart(userInfo, false) + '@';
        // The host bytes go out as Latin-1 without encoding.
        out += hostIsIpLiteral ? '[' + host.toLatin1() + ']' : host.toLatin1();
        if (port)
            out += ':' + QByteArray::number(*port);
    }
    out += encodeLenientPart(path, true);
    if (query)
        out += '?' + encodeLenientPart(*query, true);
    if (withFragment && fragment)
        out += '#' + encodeLenientPart(*fragment, true);
    return out;
}
