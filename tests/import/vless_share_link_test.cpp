// vless:// share links into server records: every field, every refusal, and the
// parser's own failures.

#include "import/import_messages.h"
#include "import/uri_reference.h"
#include "import/vless_profile_import.h"
#include "qstring_stream.h"

#include <gtest/gtest.h>

namespace {

const QString id = QStringLiteral("0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b");
// A REALITY public key as the core wants it: 32 bytes in unpadded URL-safe Base64.
const QString key = QStringLiteral("Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2w_");

QString link(const QString& rest)
{
    return QStringLiteral("vless://") + id + QStringLiteral("@srv.example") +
           QString(rest).replace(QStringLiteral("KEY"), key);
}

TEST(VlessShareLink, RealityLinkFillsEveryField)
{
    const VlessProfile p = VlessProfileImport::fromUri(
        link(":8443?type=tcp&security=reality&pbk=KEY&sid=6ba85179e30d4fc2#My%20node"));
    EXPECT_EQ(p.name, QStringLiteral("My node"));
    EXPECT_EQ(p.server, QStringLiteral("srv.example"));
    EXPECT_EQ(p.port, 8443);
    EXPECT_EQ(p.uuid, id);
    EXPECT_EQ(p.flow, QString());
    EXPECT_EQ(p.network, QStringLiteral("tcp"));
    EXPECT_EQ(p.tcpSettings, Json::object());
    EXPECT_EQ(p.serverName, QStringLiteral("srv.example"));
    EXPECT_EQ(p.publicKey, key);
    EXPECT_EQ(p.shortId, QStringLiteral("6ba85179e30d4fc2"));
    EXPECT_EQ(p.spiderX, QString());
    EXPECT_EQ(p.xhttpPath, QStringLiteral("/"));
    EXPECT_EQ(p.xhttpHost, QString());
    EXPECT_EQ(p.xhttpMode, QString());
    EXPECT_EQ(p.alpn, QString());
    EXPECT_TRUE(p.realityEnabled);
    EXPECT_TRUE(p.tlsEnabled);
    EXPECT_EQ(p.fingerprint, QStringLiteral("chrome"));
    EXPECT_TRUE(p.sniffEnabled);
    EXPECT_TRUE(p.source.isEmpty());
    EXPECT_TRUE(p.subscriptionGroupId.isEmpty());
}

TEST(VlessShareLink, OptionalParametersAreTaken)
{
    const VlessProfile p = VlessProfileImport::fromUri(
        link("?type=xhttp&security=tls&sni=front.example&fp=firefox&path=/api%2Fv2&host=cdn.example&"
             "mode=packet-up&alpn=h2,http/1.1&encryption=none"));
    EXPECT_EQ(p.network, QStringLiteral("xhttp"));
    EXPECT_EQ(p.serverName, QStringLiteral("front.example"));
    EXPECT_EQ(p.fingerprint, QStringLiteral("firefox"));
    EXPECT_EQ(p.xhttpPath, QStringLiteral("/api/v2"));
    EXPECT_EQ(p.xhttpHost, QStringLiteral("cdn.example"));
    EXPECT_EQ(p.xhttpMode, QStringLiteral("packet-up"));
    EXPECT_EQ(p.alpn, QStringLiteral("h2,http/1.1"));
    EXPECT_FALSE(p.realityEnabled);
    EXPECT_TRUE(p.tlsEnabled);
    EXPECT_EQ(p.tcpSettings, Json::object()); // "host" is the XHTTP Host here, not a header disguise
}

// What real providers' links carry: each parameter lands where the configuration uses
// it and nowhere else, so that a parameter without effect never makes two servers of one.
struct CarriedCase {
    const char* rest; // after vless://ID@srv.example; KEY stands for a valid REALITY key
    const char* network;
    const char* flow;
    const char* shortId;
    const char* spiderX;
    const char* xhttpHost;
    const char* xhttpMode;
    const char* alpn;
};

class VlessShareLinkCarried : public ::testing::TestWithParam<CarriedCase> {};

TEST_P(VlessShareLinkCarried, Reads)
{
    const CarriedCase& c = GetParam();
    const VlessProfile p = VlessProfileImport::fromUri(link(QString::fromUtf8(c.rest)));
    EXPECT_EQ(p.network, QString::fromUtf8(c.network));
    EXPECT_EQ(p.flow, QString::fromUtf8(c.flow));
    EXPECT_EQ(p.shortId, QString::fromUtf8(c.shortId));
    EXPECT_EQ(p.spiderX, QString::fromUtf8(c.spiderX));
    EXPECT_EQ(p.xhttpHost, QString::fromUtf8(c.xhttpHost));
    EXPECT_EQ(p.xhttpMode, QString::fromUtf8(c.xhttpMode));
    EXPECT_EQ(p.alpn, QString::fromUtf8(c.alpn));
}

INSTANTIATE_TEST_SUITE_P(
    Table, VlessShareLinkCarried,
    ::testing::Values(
        // No type is TCP, and so are an empty one and "raw", the core's newer name.
        CarriedCase{"?security=tls", "tcp", "", "", "", "", "", ""},
        CarriedCase{"", "tcp", "", "", "", "", "", ""}, CarriedCase{"?type=", "tcp", "", "", "", "", "", ""},
        CarriedCase{"?type=raw&security=reality&pbk=KEY", "tcp", "", "", "", "", "", ""},
        // REALITY without a short id, or with one of up to 16 hex digits in either case.
        CarriedCase{"?type=tcp&security=reality&pbk=KEY&sid=", "tcp", "", "", "", "", "", ""},
        CarriedCase{"?type=tcp&security=reality&pbk=KEY&sid=0123456789AbCdEf", "tcp", "", "0123456789AbCdEf",
                    "", "", "", ""},
        CarriedCase{"?type=tcp&security=reality&pbk=KEY&sid=ab&spx=%2Fwatch%3Fv%3D1", "tcp", "", "ab",
                    "/watch?v=1", "", "", ""},
        // The core's URL parser never checks the query, and three slashes are a path.
        CarriedCase{"?type=tcp&security=reality&pbk=KEY&spx=%2Fq%3F%25zz", "tcp", "", "", "/q?%zz", "", "",
                    ""},
        CarriedCase{"?type=tcp&security=reality&pbk=KEY&spx=///x", "tcp", "", "", "///x", "", "", ""},
        // Vision stays on TCP and goes over XHTTP, where it never connects.
        CarriedCase{"?type=tcp&security=reality&pbk=KEY&flow=xtls-rprx-vision", "tcp", "xtls-rprx-vision", "",
                    "", "", "", ""},
        CarriedCase{"?type=tcp&security=tls&flow=xtls-rprx-vision-udp443", "tcp", "xtls-rprx-vision-udp443",
                    "", "", "", "", ""},
        CarriedCase{"?type=xhttp&security=reality&pbk=KEY&flow=xtls-rprx-vision", "xhttp", "", "", "", "", "",
                    ""},
        // Host and mode belong to XHTTP, spiderX to REALITY, alpn to TLS.
        CarriedCase{"?type=xhttp&security=reality&pbk=KEY&host=cdn.example&mode=stream-one&spx=/s&alpn=h2",
                    "xhttp", "", "", "/s", "cdn.example", "stream-one", ""},
        CarriedCase{"?type=tcp&security=tls&host=cdn.example&mode=stream-one&spx=/s&alpn=h2", "tcp", "", "",
                    "", "", "", "h2"},
        CarriedCase{"?type=xhttp&security=tls&mode=auto&alpn=h3", "xhttp", "", "", "", "", "auto", "h3"}));

// The fingerprint names the core knows are taken in any letter case; the one that turns
// the imitation off only for TLS, as the core does.
TEST(VlessShareLink, FingerprintsTheCoreKnowsAreTaken)
{
    for (const char* rest :
         {"?security=reality&pbk=KEY&fp=Chrome", "?security=reality&pbk=KEY&fp=randomized",
          "?security=reality&pbk=KEY&fp=360", "?security=reality&pbk=KEY&fp=HelloChrome_106_Shuffle",
          "?security=reality&pbk=KEY&fp=", "?security=tls&fp=unsafe", "?security=tls&fp=hellogolang",
          "?security=none&fp=chrome120"})
        EXPECT_NO_THROW(VlessProfileImport::fromUri(link(QString::fromUtf8(rest)))) << rest;
}

// User ids as the core maps them: up to 30 bytes hashed into an id, 32 to 36 bytes a UUID.
TEST(VlessShareLink, UserIdsTheCoreMapsAreTaken)
{
    for (const char* userInfo :
         {"u", "123456789012345678901234567890", "%D0%B0%D0%B1%D0%B2", "абвгдеёжзийклмн",
          "0F5E7C1A2B3D4E5F8A9B0C1D2E3F4A5B", "0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b"})
        EXPECT_NO_THROW(VlessProfileImport::fromUri(QStringLiteral("vless://") + QString::fromUtf8(userInfo) +
                                                    QStringLiteral("@srv.example?type=tcp")))
            << userInfo;
}

struct AcceptedCase {
    const char* rest; // after vless://ID@srv.example
    const char* name;
    qint64 port;
    const char* security;
    const char* serverName;
    const char* path;
};

class VlessShareLinkAccepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(VlessShareLinkAccepted, Reads)
{
    const AcceptedCase& c = GetParam();
    const VlessProfile p = VlessProfileImport::fromUri(link(QString::fromUtf8(c.rest)));
    EXPECT_EQ(p.name, QString::fromUtf8(c.name));
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.security(), QString::fromUtf8(c.security));
    EXPECT_EQ(p.serverName, QString::fromUtf8(c.serverName));
    EXPECT_EQ(p.xhttpPath, QString::fromUtf8(c.path));
}

INSTANTIATE_TEST_SUITE_P(
    Table, VlessShareLinkAccepted,
    ::testing::Values(
        AcceptedCase{":8443?type=tcp&security=reality&pbk=KEY&sid=ab", "Основной канал", 8443, "reality",
                     "srv.example", "/"},
        AcceptedCase{"?type=tcp&security=reality&pbk=KEY&sid=ab#A", "A", 443, "reality", "srv.example", "/"},
        AcceptedCase{"?type=tcp", "Основной канал", 443, "none", "srv.example", "/"},
        AcceptedCase{"?type=tcp&security=none", "Основной канал", 443, "none", "srv.example", "/"},
        AcceptedCase{"?type=xhttp&security=tls", "Основной канал", 443, "tls", "srv.example", "/"},
        AcceptedCase{"?type=xhttp&security=tls&path=/p", "Основной канал", 443, "tls", "srv.example", "/p"},
        // An empty sni stays empty; a missing one is the host.
        AcceptedCase{"?type=tcp&security=tls&sni=", "Основной канал", 443, "tls", "", "/"},
        AcceptedCase{"?type=tcp&security=tls&sni", "Основной канал", 443, "tls", "", "/"},
        // The last of a repeated key wins.
        AcceptedCase{"?type=xhttp&type=tcp&security=none", "Основной канал", 443, "none", "srv.example", "/"},
        // A bare ":" names no port.
        AcceptedCase{":?type=tcp", "Основной канал", 443, "none", "srv.example", "/"},
        AcceptedCase{":00080?type=tcp", "Основной канал", 80, "none", "srv.example", "/"},
        AcceptedCase{"?type=tcp#", "Основной канал", 443, "none", "srv.example", "/"},
        // Raw Cyrillic, blanks and emoji in the fragment; "+" stays "+" there.
        AcceptedCase{"?type=tcp#Мой узел 🚀", "Мой узел 🚀", 443, "none", "srv.example", "/"},
        AcceptedCase{"?type=tcp#a+b", "a+b", 443, "none", "srv.example", "/"},
        AcceptedCase{"?type=tcp#%D0%9C%D0%B8%D1%80", "Мир", 443, "none", "srv.example", "/"},
        // A "%" that starts no escape is read as itself.
        AcceptedCase{"?type=tcp#100%", "100%", 443, "none", "srv.example", "/"},
        AcceptedCase{"?type=tcp#a#b", "a#b", 443, "none", "srv.example", "/"},
        // "+" in a query value is a blank; raw blanks and Cyrillic are taken too.
        AcceptedCase{"?type=tcp&path=/a+b", "Основной канал", 443, "none", "srv.example", "/a b"},
        AcceptedCase{"?type=tcp&path=/путь до", "Основной канал", 443, "none", "srv.example", "/путь до"},
        AcceptedCase{"?type=tcp&path=/a%2Bb", "Основной канал", 443, "none", "srv.example", "/a+b"},
        AcceptedCase{"?type=tcp&&security=tls&", "Основной канал", 443, "tls", "srv.example", "/"}));

TEST(VlessShareLink, SchemeInCapitalsAndHostInCapitalsAreNormalised)
{
    const VlessProfile p = VlessProfileImport::fromUri(QStringLiteral("VLESS://") + id +
                                                       QStringLiteral("@SRV.Example:443?type=tcp"));
    EXPECT_EQ(p.server, QStringLiteral("srv.example"));
    EXPECT_EQ(p.serverName, QStringLiteral("srv.example"));
}

TEST(VlessShareLink, SurroundingWhiteSpaceIsIgnored)
{
    EXPECT_EQ(VlessProfileImport::fromUri(QStringLiteral("  \t") + link("?type=tcp") + QStringLiteral(" \n"))
                  .server,
              QStringLiteral("srv.example"));
}

TEST(VlessShareLink, PathOfTheLinkIsIgnoredWhateverItHolds)
{
    EXPECT_EQ(VlessProfileImport::fromUri(link("/a b/путь%zz?type=tcp")).xhttpPath, QStringLiteral("/"));
}

TEST(VlessShareLink, Ipv6HostLosesItsBrackets)
{
    const VlessProfile p =
        VlessProfileImport::fromUri(QStringLiteral("vless://u@[2001:DB8::1]:8443?type=tcp"));
    EXPECT_EQ(p.server, QStringLiteral("2001:db8::1"));
    EXPECT_EQ(p.serverName, QStringLiteral("2001:db8::1"));
    EXPECT_EQ(p.port, 8443);
    EXPECT_EQ(VlessProfileImport::fromUri(QStringLiteral("vless://u@[::ffff:10.0.0.1]?type=tcp")).server,
              QStringLiteral("::ffff:10.0.0.1"));
}

TEST(VlessShareLink, UserIdIsDecodedWhole)
{
    EXPECT_EQ(VlessProfileImport::fromUri(QStringLiteral("vless://a%2Db%3Ac:d@h?type=tcp")).uuid,
              QStringLiteral("a-b:c:d"));
    EXPECT_EQ(VlessProfileImport::fromUri(QStringLiteral("vless://ид пользователя@h?type=tcp")).uuid,
              QStringLiteral("ид пользователя"));
    // "+" is not a blank outside the query; an "@" inside the user id is read as escaped.
    EXPECT_EQ(VlessProfileImport::fromUri(QStringLiteral("vless://a+b@c@h?type=tcp")).uuid,
              QStringLiteral("a+b@c"));
}

TEST(VlessShareLink, HttpHeaderDisguiseBuildsTcpSettings)
{
    const VlessProfile p = VlessProfileImport::fromUri(link("?type=tcp&headerType=http&host=A,B&path=/x"));
    const Json expected = Json::parse(R"({"header":{"type":"http","request":{"version":"1.1","method":"GET",
        "path":["/x"],"headers":{"Host":["A,B"],"User-Agent":["Mozilla/5.0"]}}}})");
    EXPECT_EQ(p.tcpSettings, expected);
    // Member order is part of the record (it shapes dedupeKey).
    EXPECT_EQ(JsonText::compact(p.tcpSettings), JsonText::compact(expected));
    EXPECT_EQ(p.xhttpPath, QStringLiteral("/x"));
}

TEST(VlessShareLink, HttpHeaderDisguiseDefaultsToLinkHostAndRootPath)
{
    const VlessProfile p = VlessProfileImport::fromUri(link("?type=tcp&headerType=http"));
    EXPECT_EQ(p.tcpSettings["header"]["request"]["path"], Json::array({"/"}));
    EXPECT_EQ(p.tcpSettings["header"]["request"]["headers"]["Host"], Json::array({"srv.example"}));
}

TEST(VlessShareLink, OtherHeaderTypesLeaveTcpSettingsEmpty)
{
    for (const char* rest : {"?type=tcp&headerType=none", "?type=tcp&headerType=HTTP",
                             "?type=xhttp&security=tls&headerType=http"})
        EXPECT_EQ(VlessProfileImport::fromUri(link(QString::fromUtf8(rest))).tcpSettings, Json::object())
            << rest;
}

struct RefusalCase {
    const char* text; // ID and KEY stand for a valid user id and REALITY key
    QString (*message)();
};

class VlessShareLinkRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(VlessShareLinkRefused, WithItsMessage)
{
    const QString text = QString::fromUtf8(GetParam().text)
                             .replace(QStringLiteral("ID"), id)
                             .replace(QStringLiteral("KEY"), key);
    try {
        VlessProfileImport::fromUri(text);
        FAIL() << "accepted " << text;
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), GetParam().message()) << text;
    }
}

using namespace ImportMessages;

// The core's refusals, each in the words the user reads.
QString realityNeedsPublicKey()
{
    return QStringLiteral("Для VLESS Reality обязателен Public Key (pbk).");
}
QString badUserId()
{
    return QStringLiteral(
        "Xray не примет id пользователя (UUID): нужен UUID из 32 шестнадцатеричных цифр, можно "
        "с дефисами, или строка от 1 до 30 байт.");
}
QString badPort()
{
    return QStringLiteral("Xray не примет порт 0: подходят числа от 1 до 65535.");
}
QString badFlow()
{
    return QStringLiteral("Xray не поддерживает flow «xtls-rprx-direct»: подходят только xtls-rprx-vision и "
                          "xtls-rprx-vision-udp443.");
}
QString badFingerprint()
{
    return QStringLiteral("Xray не знает отпечаток TLS (fp) «chrome120».");
}
QString badPublicKey()
{
    return QStringLiteral("Public Key (pbk) для VLESS Reality должен быть ключом из 43 символов base64url.");
}
QString badShortId()
{
    return QStringLiteral(
        "Short ID (sid) для VLESS Reality должен состоять из чётного числа шестнадцатеричных "
        "цифр, не больше 16.");
}
QString badSpiderX()
{
    return QStringLiteral("SpiderX (spx) для VLESS Reality должен быть путём, начинающимся с «/».");
}
QString badMode()
{
    return QStringLiteral("Xray не поддерживает режим XHTTP (mode) «stream»: подходят auto, packet-up, "
                          "stream-up и stream-one.");
}
QString fingerprintOnOneLine()
{
    return QStringLiteral("Xray не знает отпечаток TLS (fp) «chrome?120».");
}
QString plainGoFingerprint()
{
    return QStringLiteral("Xray не знает отпечаток TLS (fp) «unsafe».");
}

INSTANTIATE_TEST_SUITE_P(
    Table, VlessShareLinkRefused,
    ::testing::Values(
        RefusalCase{"vmess://ID@srv?type=tcp", notVlessLink},
        RefusalCase{"https://ID@srv?type=tcp", notVlessLink},
        RefusalCase{"vless://@srv?type=tcp", notVlessLink}, RefusalCase{"vless://srv?type=tcp", notVlessLink},
        RefusalCase{"vless://ID@?type=tcp", notVlessLink},
        RefusalCase{"vless://ID@:443?type=tcp", notVlessLink},
        RefusalCase{"vless:ID@srv?type=tcp", notVlessLink}, RefusalCase{"srv.example", notVlessLink},
        RefusalCase{"", notVlessLink}, RefusalCase{"vless://ID#@srv?type=tcp", notVlessLink},
        RefusalCase{"vless://ID@srv?type=ws&security=tls", unsupportedVless},
        RefusalCase{"vless://ID@srv?type=grpc", unsupportedVless},
        RefusalCase{"vless://ID@srv?type=TCP", unsupportedVless},
        RefusalCase{"vless://ID@srv?type=tcp&security=REALITY&pbk=KEY&sid=ab", unsupportedVless},
        RefusalCase{"vless://ID@srv?type=RAW", unsupportedVless},
        RefusalCase{"vless://ID@srv?type=tcp&security=xtls", unsupportedVless},
        RefusalCase{"vless://ID@srv?type=tcp&security=", unsupportedVless},
        RefusalCase{"vless://ID@srv?type=xhttp", unsupportedVless},
        RefusalCase{"vless://ID@srv?type=xhttp&security=none", unsupportedVless},
        RefusalCase{"vless://ID@srv?type=tcp&security=reality", realityNeedsPublicKey},
        RefusalCase{"vless://ID@srv?type=tcp&security=reality&pbk=&sid=ab", realityNeedsPublicKey},
        RefusalCase{"vless://ID@srv?type=xhttp&security=reality&sid=ab", realityNeedsPublicKey},
        // Values the core refuses, which would make it refuse every server beside.
        RefusalCase{"vless://1234567890123456789012345678901@srv?type=tcp", badUserId},
        RefusalCase{"vless://0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b0@srv?type=tcp", badUserId},
        RefusalCase{"vless://0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5z@srv?type=tcp", badUserId},
        RefusalCase{"vless://абвгдеёжзийклмно@srv?type=tcp", badUserId},
        RefusalCase{
            "vless://%D0%B0%D0%B1%D0%B2%D0%B3%D0%B4%D0%B5%D1%91%D0%B6%D0%B7%D0%B8%D0%B9%D0%BA%D0%BB%D0%BC"
            "%D0%BD%D0%BE@srv?type=tcp",
            badUserId},
        RefusalCase{"vless://ID@srv:0?type=tcp", badPort},
        RefusalCase{"vless://ID@srv:00?security=tls", badPort},
        RefusalCase{"vless://ID@srv?type=tcp&security=tls&flow=xtls-rprx-direct", badFlow},
        RefusalCase{"vless://ID@srv?security=reality&pbk=KEY&flow=xtls-rprx-direct", badFlow},
        RefusalCase{"vless://ID@srv?type=tcp&security=tls&fp=chrome120", badFingerprint},
        RefusalCase{"vless://ID@srv?type=xhttp&security=reality&pbk=KEY&fp=chrome120", badFingerprint},
        RefusalCase{"vless://ID@srv?security=reality&pbk=KEY&fp=unsafe", plainGoFingerprint},
        RefusalCase{"vless://ID@srv?security=tls&fp=chrome%0A120", fingerprintOnOneLine},
        RefusalCase{"vless://ID@srv?security=reality&pbk=K", badPublicKey},
        // 42 and 44 characters, the standard alphabet, padding.
        RefusalCase{"vless://ID@srv?security=reality&pbk=Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2w",
                    badPublicKey},
        RefusalCase{"vless://ID@srv?security=reality&pbk=KEYA", badPublicKey},
        RefusalCase{"vless://ID@srv?security=reality&pbk=Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2w%2B",
                    badPublicKey},
        RefusalCase{"vless://ID@srv?security=reality&pbk=Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2w=",
                    badPublicKey},
        RefusalCase{"vless://ID@srv?security=reality&pbk=%20KEY", badPublicKey},
        RefusalCase{"vless://ID@srv?security=reality&pbk=KEY&sid=S", badShortId},
        RefusalCase{"vless://ID@srv?security=reality&pbk=KEY&sid=abc", badShortId},
        RefusalCase{"vless://ID@srv?security=reality&pbk=KEY&sid=0123456789abcdef01", badShortId},
        RefusalCase{"vless://ID@srv?security=reality&pbk=KEY&sid=ab+", badShortId},
        RefusalCase{"vless://ID@srv?security=reality&pbk=KEY&spx=watch", badSpiderX},
        RefusalCase{"vless://ID@srv?security=reality&pbk=KEY&spx=/a%25zz", badSpiderX},
        RefusalCase{"vless://ID@srv?security=reality&pbk=KEY&spx=//host:x", badSpiderX},
        RefusalCase{"vless://ID@srv?type=xhttp&security=tls&mode=stream", badMode}));

class VlessShareLinkParserError : public ::testing::TestWithParam<const char*> {};

TEST_P(VlessShareLinkParserError, FailsWithTheParsersErrorNotARefusal)
{
    const QString text = QString::fromUtf8(GetParam());
    try {
        VlessProfileImport::fromUri(text);
        FAIL() << "accepted " << text;
    } catch (const UriSyntaxError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Некорректный адрес: "))) << error.message();
        EXPECT_EQ(errorText(error), error.message()); // a platform error shows its own text
    }
}

INSTANTIATE_TEST_SUITE_P(Table, VlessShareLinkParserError,
                         ::testing::Values("vless://u@srv:99999?type=tcp", "vless://u@srv:65536?type=tcp",
                                           "vless://u@srv:8a?type=tcp", "vless://u@srv:-1?type=tcp",
                                           "vless://u@srv:443:1?type=tcp",
                                           "vless://u@srv:123456789012345678901234567890?type=tcp",
                                           "vl ess://u@srv?type=tcp", "1vless://u@srv?type=tcp", "://u@srv",
                                           "vless://u@sr v?type=tcp", "vless://u@срв?type=tcp",
                                           "vless://u@[::1?type=tcp", "vless://u@[::1]x?type=tcp",
                                           "vless://u@[1:2:3]?type=tcp", "vless://u@[10.0.0.1]?type=tcp",
                                           "vless://u@srv?type=tcp#%FF", "vless://%C3%28@srv?type=tcp",
                                           "vless://u@srv?type=tcp&path=%E2%82"));

} // namespace
