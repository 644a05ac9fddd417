#include "model/core_acceptance.h"

#include <QByteArray>
#include <algorithm>
#include <iterator>
#include <string_view>

namespace CoreAcceptance {

namespace {

// The names Xray's TLS layer looks a fingerprint up by, after turning it to lower case.
// Only names that Xray v25 and the later cores alike know are here: a name one core
// does not know makes it refuse the whole configuration, while a server refused here
// is only one server left out.
constexpr std::u16string_view knownFingerprints[] = {
    // The presets that clients offer.
    u"chrome", u"firefox", u"safari", u"ios", u"android", u"edge", u"360", u"qq", u"random", u"randomized",
    // uTLS client hellos by their own names.
    u"hellofirefox_99", u"hellofirefox_102", u"hellofirefox_105", u"hellochrome_83", u"hellochrome_87",
    u"hellochrome_96", u"hellochrome_100", u"hellochrome_102", u"hellochrome_106_shuffle", u"helloios_13",
    u"helloios_14", u"helloedge_85", u"helloedge_106", u"hellosafari_16_0", u"hello360_11_0", u"helloqq_11_1",
    u"hellorandomized", u"hellorandomizedalpn", u"hellorandomizednoalpn", u"hellofirefox_auto",
    u"hellofirefox_55", u"hellofirefox_56", u"hellofirefox_63", u"hellofirefox_65", u"hellochrome_auto",
    u"hellochrome_58", u"hellochrome_62", u"hellochrome_70", u"hellochrome_72", u"helloios_auto",
    u"helloios_11_1", u"helloios_12_1", u"helloandroid_11_okhttp", u"helloedge_auto", u"hellosafari_auto",
    u"hello360_auto", u"hello360_7_5", u"helloqq_auto",
    // Go's own TLS hello: the core takes it for TLS, not for REALITY.
    u"hellogolang"};

// Go's TLS without any imitation: accepted for TLS only.
constexpr std::u16string_view plainGoTls = u"unsafe";

constexpr std::u16string_view xhttpModes[] = {u"auto", u"packet-up", u"stream-up", u"stream-one"};

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUrlSafeBase64(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// Every "%" starts an escape of two hex digits, as the core's URL parser demands of a
// path and a fragment.
bool hasWholeEscapes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1].unicode()) ||
                                !isHexDigit(text[i + 2].unicode())))
            return false;
    }
    return true;
}

// A host name and an optional port of digits, as in "//cdn.example:443/x". The core's
// parser takes more (user info, bracketed addresses, escapes), but its rules for those
// change between Go releases; a server refused here is one server left out, while one
// the core refuses takes the whole group with it.
bool isPlainAuthority(QStringView authority)
{
    const qsizetype colon = authority.indexOf(u':');
    const QStringView host = colon < 0 ? authority : authority.first(colon);
    const QStringView port = colon < 0 ? QStringView() : authority.sliced(colon + 1);
    const auto hostCharacter = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
               QStringView(u"-._~!$&'()*+,;=").contains(c);
    };
    return std::all_of(host.begin(), host.end(), hostCharacter) &&
           std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A value the user gave, short enough for a message and on one line of the log.
QString quoted(QStringView value)
{
    constexpr qsizetype longest = 40;
    QString shown =
        value.size() > longest ? value.first(longest).toString() + QChar(0x2026) : value.toString();
    for (QChar& c : shown) {
        if (isControl(c))
            c = u'?';
    }
    return QChar(0x00AB) + shown + QChar(0x00BB);
}

bool isReality(const VlessProfile& profile)
{
    return profile.security() == u"reality";
}

// One rule of the core's configuration reader: whether a record breaks it, and the
// sentence that tells the user so.
struct Rule {
    bool (*broken)(const VlessProfile&);
    QString (*reason)(const VlessProfile&);
};

// The table, in the order the rules are asked.
const Rule rules[] = {
    {[](const VlessProfile& p) { return !isServerPort(p.port); },
     [](const VlessProfile& p) {
         return QStringLiteral("Xray не примет порт %1: подходят числа от 1 до 65535.").arg(p.port);
     }},
    // The id is the user's key to the server: the sentence never shows it.
    {[](const VlessProfile& p) { return !isUserId(p.uuid); },
     [](const VlessProfile&) {
         return QStringLiteral("Xray не примет id пользователя (UUID): нужен UUID из 32 шестнадцатеричных "
                               "цифр, можно с дефисами, или строка от 1 до 30 байт.");
     }},
    {[](const VlessProfile& p) { return !isKnownNetwork(p.network); },
     [](const VlessProfile& p) {
         return QStringLiteral("Сеть (type) ") + quoted(p.network) +
                QStringLiteral(" не поддерживается: подходят tcp и xhttp.");
     }},
    {[](const VlessProfile& p) { return !isSupportedFlow(effectiveFlow(p)); },
     [](const VlessProfile& p) {
         return QStringLiteral("Xray не поддерживает flow ") + quoted(effectiveFlow(p)) +
                QStringLiteral(": подходят только xtls-rprx-vision и xtls-rprx-vision-udp443.");
     }},
    // Key and short id reach the core as stored, blanks included.
    {[](const VlessProfile& p) { return isReality(p) && p.publicKey.isEmpty(); },
     [](const VlessProfile&) { return QStringLiteral("Для VLESS Reality обязателен Public Key (pbk)."); }},
    {[](const VlessProfile& p) { return isReality(p) && !isRealityPublicKey(p.publicKey); },
     [](const VlessProfile&) {
         return QStringLiteral(
             "Public Key (pbk) для VLESS Reality должен быть ключом из 43 символов base64url.");
     }},
    {[](const VlessProfile& p) { return isReality(p) && !isRealityShortId(p.shortId); },
     [](const VlessProfile&) {
         return QStringLiteral("Short ID (sid) для VLESS Reality должен состоять из чётного числа "
                               "шестнадцатеричных цифр, не больше 16.");
     }},
    {[](const VlessProfile& p) { return isReality(p) && !isSpiderX(p.spiderX); },
     [](const VlessProfile&) {
         return QStringLiteral("SpiderX (spx) для VLESS Reality должен быть путём, начинающимся с «/».");
     }},
    // Without security the configuration carries no fingerprint; an empty one is "chrome".
    {[](const VlessProfile& p) {
         const QString security = p.security();
         return security != u"none" && !p.fingerprint.isEmpty() &&
                !isKnownFingerprint(p.fingerprint, security == u"reality");
     },
     [](const VlessProfile& p) {
         return QStringLiteral("Xray не знает отпечаток TLS (fp) ") + quoted(p.fingerprint) + u'.';
     }},
    {[](const VlessProfile& p) { return p.network == u"xhttp" && !isXhttpMode(p.xhttpMode); },
     [](const VlessProfile& p) {
         return QStringLiteral("Xray не поддерживает режим XHTTP (mode) ") + quoted(p.xhttpMode) +
                QStringLiteral(": подходят auto, packet-up, stream-up и stream-one.");
     }},
};

} // namespace

bool isServerPort(qint64 port)
{
    return port >= 1 && port <= 65535;
}

bool isUserId(QStringView id)
{
    const QByteArray bytes = id.toUtf8();
    const qsizetype size = bytes.size();
    if (size < 32 || size > 36)
        return size >= 1 && size <= 30; // hashed into an id
    qsizetype at = 0;
    for (const qsizetype group : {8, 4, 4, 4, 12}) {
        if (at < size && bytes[at] == '-')
            ++at;
        if (size - at < group)
            return false;
        for (qsizetype end = at + group; at < end; ++at) {
            if (!isHexDigit(static_cast<unsigned char>(bytes[at])))
                return false;
        }
    }
    return true; // the core reads nothing after the last group
}

bool isKnownNetwork(QStringView network)
{
    return network == u"tcp" || network == u"xhttp";
}

bool isSupportedFlow(QStringView flow)
{
    return flow.isEmpty() || flow == u"xtls-rprx-vision" || flow == u"xtls-rprx-vision-udp443";
}

bool isKnownFingerprint(QStringView name, bool reality)
{
    const QString lower = name.toString().toLower();
    const std::u16string_view key(reinterpret_cast<const char16_t*>(lower.utf16()),
                                  static_cast<std::size_t>(lower.size()));
    if (key == plainGoTls)
        return !reality;
    if (reality && key == u"hellogolang")
        return false;
    return std::ranges::find(knownFingerprints, key) != std::end(knownFingerprints);
}

bool isRealityPublicKey(QStringView key)
{
    return key.size() == 43 &&
           std::all_of(key.begin(), key.end(), [](QChar c) { return isUrlSafeBase64(c.unicode()); });
}

bool isRealityShortId(QStringView shortId)
{
    return shortId.size() <= 16 && shortId.size() % 2 == 0 &&
           std::all_of(shortId.begin(), shortId.end(), [](QChar c) { return isHexDigit(c.unicode()); });
}

bool isSpiderX(QStringView spiderX)
{
    if (spiderX.isEmpty())
        return true; // the configuration then carries "/"
    if (!spiderX.startsWith(u'/'))
        return false;
    // The core parses the value as a URL reference and fails hard when it cannot. The
    // parser cuts the fragment off first, refuses control characters in what is left,
    // and keeps the query raw, unchecked.
    const qsizetype hash = spiderX.indexOf(u'#');
    const QStringView beforeFragment = hash < 0 ? spiderX : spiderX.first(hash);
    const QStringView fragment = hash < 0 ? QStringView() : spiderX.sliced(hash + 1);
    if (std::any_of(beforeFragment.begin(), beforeFragment.end(), [](QChar c) { return isControl(c); }))
        return false;
    const qsizetype question = beforeFragment.indexOf(u'?');
    QStringView path = question < 0 ? beforeFragment : beforeFragment.first(question);
    // "//" starts an authority, "///" does not.
    if (path.startsWith(u"//") && !path.startsWith(u"///")) {
        path = path.sliced(2);
        const qsizetype slash = path.indexOf(u'/');
        if (!isPlainAuthority(slash < 0 ? path : path.first(slash)))
            return false;
        path = slash < 0 ? QStringView() : path.sliced(slash);
    }
    return hasWholeEscapes(path) && hasWholeEscapes(fragment);
}

bool isXhttpMode(QStringView mode)
{
    const std::u16string_view key(reinterpret_cast<const char16_t*>(mode.utf16()),
                                  static_cast<std::size_t>(mode.size()));
    return mode.isEmpty() || std::ranges::find(xhttpModes, key) != std::end(xhttpModes);
}

QString effectiveFlow(const VlessProfile& profile)
{
    if (profile.network == u"xhttp")
        return {};
    return profile.flow.trimmed();
}

std::optional<QString> refusal(const VlessProfile& profile)
{
    for (const Rule& rule : rules) {
        if (rule.broken(profile))
            return rule.reason(profile);
    }
    return std::nullopt;
}

} // namespace CoreAcceptance
