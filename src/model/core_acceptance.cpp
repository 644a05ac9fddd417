#include "model/core_acceptance.h"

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

// A value the user gave, short enough for a message and on one line of the log.
QString quoted(QStringView value)
{
    constexpr qsizetype longest = 40;
    QString shown =
        value.size() > longest ? value.first(longest).toString() + QChar(0x2026) : value.toString();
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    }
    return QChar(0x00AB) + shown + QChar(0x00BB);
}

} // namespace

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
    // A leading "//" would make the rest a host and port for the core's URL parser.
    if (!spiderX.startsWith(u'/') || spiderX.startsWith(u"//"))
        return false;
    for (qsizetype i = 0; i < spiderX.size(); ++i) {
        const char16_t c = spiderX[i].unicode();
        if (c < 0x20 || c == 0x7F)
            return false;
        // The core's parser refuses a "%" that starts no escape, and then fails hard.
        if (c == '%' && (i + 2 >= spiderX.size() || !isHexDigit(spiderX[i + 1].unicode()) ||
                         !isHexDigit(spiderX[i + 2].unicode())))
            return false;
    }
    return true;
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
    const QString flow = effectiveFlow(profile);
    if (!isSupportedFlow(flow))
        return QStringLiteral("Xray не поддерживает flow ") + quoted(flow) +
               QStringLiteral(": подходят только xtls-rprx-vision и xtls-rprx-vision-udp443.");

    const QString security = profile.security();
    if (security == u"reality") {
        // Key and short id reach the core as stored, blanks included. A missing key is
        // the import's and the connect check's own refusal, with its own message.
        if (!profile.publicKey.isEmpty() && !isRealityPublicKey(profile.publicKey))
            return QStringLiteral(
                "Public Key (pbk) для VLESS Reality должен быть ключом из 43 символов base64url.");
        if (!isRealityShortId(profile.shortId))
            return QStringLiteral("Short ID (sid) для VLESS Reality должен состоять из чётного числа "
                                  "шестнадцатеричных цифр, не больше 16.");
        if (!isSpiderX(profile.spiderX))
            return QStringLiteral("SpiderX (spx) для VLESS Reality должен быть путём, начинающимся с «/».");
    }
    if ((security == u"reality" || security == u"tls") && !profile.fingerprint.isEmpty() &&
        !isKnownFingerprint(profile.fingerprint, security == u"reality"))
        return QStringLiteral("Xray не знает отпечаток TLS (fp) ") + quoted(profile.fingerprint) + u'.';
    if (profile.network == u"xhttp" && !isXhttpMode(profile.xhttpMode))
        return QStringLiteral("Xray не поддерживает режим XHTTP (mode) ") + quoted(profile.xhttpMode) +
               QStringLiteral(": подходят auto, packet-up, stream-up и stream-one.");
    return std::nullopt;
}

} // namespace CoreAcceptance
