// vless:// share links into server records: every field, every refusal, and the
// parser's own failures.

#include "import/import_messages.h"
#include "import/uri_reference.h"
#include "import/vless_profile_import.h"
#include "qstring_stream.h"

#include <gtest/gtest.h>

namespace {

const QString id = QStringLiteral("0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b");

QString link(const QString& rest)
{
    return QStringLiteral("vless://") + id + QStringLiteral("@srv.example") + rest;
}

TEST(VlessShareLink, RealityLinkFillsEveryField)
{
    const VlessProfile p =
        VlessProfileImport::fromUri(link(":8443?type=tcp&security=reality&pbk=K&sid=S#My%20node"));
    EXPECT_EQ(p.name, QStringLiteral("My node"));
    EXPECT_EQ(p.server, QStringLiteral("srv.example"));
    EXPECT_EQ(p.port, 8443);
    EXPECT_EQ(p.uuid, id);
    EXPECT_EQ(p.flow, QString());
    EXPECT_EQ(p.network, QStringLiteral("tcp"));
    EXPECT_EQ(p.tcpSettings, Json::object());
    EXPECT_EQ(p.serverName, QStringLiteral("srv.example"));
    EXPECT_EQ(p.publicKey, QStringLiteral("K"));
    EXPECT_EQ(p.shortId, QStringLiteral("S"));
    EXPECT_EQ(p.xhttpPath, QStringLiteral("/"));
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
        link("?type=xhttp&security=tls&sni=front.example&fp=firefox&path=/api%2Fv2&flow=xtls-rprx-vision&"
             "host=ignored.example&encryption=none"));
    EXPECT_EQ(p.network, QStringLiteral("xhttp"));
    EXPECT_EQ(p.serverName, QStringLiteral("front.example"));
    EXPECT_EQ(p.fingerprint, QStringLiteral("firefox"));
    EXPECT_EQ(p.xhttpPath, QStringLiteral("/api/v2"));
    EXPECT_EQ(p.flow, QStringLiteral("xtls-rprx-vision"));
    EXPECT_FALSE(p.realityEnabled);
    EXPECT_TRUE(p.tlsEnabled);
    EXPECT_EQ(p.tcpSettings, Json::object()); // "host" means nothing on XHTTP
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
        AcceptedCase{":8443?type=tcp&security=reality&pbk=K&sid=S", "Основной канал", 8443, "reality",
                     "srv.example", "/"},
        AcceptedCase{"?type=tcp&security=reality&pbk=K&sid=S#A", "A", 443, "reality", "srv.example", "/"},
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
    const char* text;
    QString (*message)();
};

class VlessShareLinkRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(VlessShareLinkRefused, WithItsMessage)
{
    const QString text = QString::fromUtf8(GetParam().text).replace(QStringLiteral("ID"), id);
    try {
        VlessProfileImport::fromUri(text);
        FAIL() << "accepted " << text;
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), GetParam().message()) << text;
    }
}

using namespace ImportMessages;

INSTANTIATE_TEST_SUITE_P(
    Table, VlessShareLinkRefused,
    ::testing::Values(RefusalCase{"vmess://ID@srv?type=tcp", notVlessLink},
                      RefusalCase{"https://ID@srv?type=tcp", notVlessLink},
                      RefusalCase{"vless://@srv?type=tcp", notVlessLink},
                      RefusalCase{"vless://srv?type=tcp", notVlessLink},
                      RefusalCase{"vless://ID@?type=tcp", notVlessLink},
                      RefusalCase{"vless://ID@:443?type=tcp", notVlessLink},
                      RefusalCase{"vless:ID@srv?type=tcp", notVlessLink},
                      RefusalCase{"srv.example", notVlessLink}, RefusalCase{"", notVlessLink},
                      RefusalCase{"vless://ID#@srv?type=tcp", notVlessLink},
                      RefusalCase{"vless://ID@srv?security=tls", unsupportedVless},
                      RefusalCase{"vless://ID@srv", unsupportedVless},
                      RefusalCase{"vless://ID@srv?type=", unsupportedVless},
                      RefusalCase{"vless://ID@srv?type=ws&security=tls", unsupportedVless},
                      RefusalCase{"vless://ID@srv?type=grpc", unsupportedVless},
                      RefusalCase{"vless://ID@srv?type=TCP", unsupportedVless},
                      RefusalCase{"vless://ID@srv?type=tcp&security=REALITY&pbk=K&sid=S", unsupportedVless},
                      RefusalCase{"vless://ID@srv?type=tcp&security=xtls", unsupportedVless},
                      RefusalCase{"vless://ID@srv?type=tcp&security=", unsupportedVless},
                      RefusalCase{"vless://ID@srv?type=xhttp", unsupportedVless},
                      RefusalCase{"vless://ID@srv?type=xhttp&security=none", unsupportedVless},
                      RefusalCase{"vless://ID@srv?type=tcp&security=reality", realityNeedsKeys},
                      RefusalCase{"vless://ID@srv?type=tcp&security=reality&pbk=K", realityNeedsKeys},
                      RefusalCase{"vless://ID@srv?type=tcp&security=reality&pbk=K&sid=", realityNeedsKeys},
                      RefusalCase{"vless://ID@srv?type=tcp&security=reality&pbk=&sid=S", realityNeedsKeys},
                      RefusalCase{"vless://ID@srv?type=xhttp&security=reality&sid=S", realityNeedsKeys}));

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
