// The table of values the Xray core refuses: its subtle rules one by one (user ids in
// bytes, ports, spiderX as the core's URL parser reads it), and the table as a whole,
// with the reason that answers for each kind of server and the servers it lets through.

#include "model/core_acceptance.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

const QString uuid = QStringLiteral("0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b");

struct TextCase {
    const char* text; // UTF-8
    bool accepted;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class UserIdRule : public ::testing::TestWithParam<TextCase> {};

TEST_P(UserIdRule, CountsBytesAsTheCoreDoes)
{
    EXPECT_EQ(CoreAcceptance::isUserId(QString::fromUtf8(GetParam().text)), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserIdRule,
    ::testing::Values(
        // 1 to 30 bytes are hashed into an id, whatever they hold.
        TextCase{"u", true}, TextCase{"id-1", true}, TextCase{" with blanks ", true},
        TextCase{"123456789012345678901234567890", true},
        // 15 Cyrillic letters are 30 bytes; 16 are 32 and no UUID.
        TextCase{"абвгдеёжзийклмн", true}, TextCase{"абвгдеёжзийклмно", false},
        // 31 bytes and more than 36 are refused, and so is nothing at all.
        TextCase{"", false}, TextCase{"1234567890123456789012345678901", false},
        TextCase{"0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b0", false},
        TextCase{" 0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b", false},
        TextCase{"0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b-and-more", false},
        // 32 to 36 bytes: 32 hex digits in groups 8-4-4-4-12, each after at most one dash.
        TextCase{"0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b", true},
        TextCase{"0F5E7C1A-2B3D-4E5F-8A9B-0C1D2E3F4A5B", true},
        TextCase{"0f5e7c1a2b3d4e5f8a9b0c1d2e3f4a5b", true},
        TextCase{"-0f5e7c1a2b3d4e5f8a9b0c1d2e3f4a5b", true},
        TextCase{"0f5e7c1a2b3d-4e5f8a9b0c1d2e3f4a5b", true},
        // What follows the last group the core never reads.
        TextCase{"0f5e7c1a2b3d4e5f8a9b0c1d2e3f4a5bxyz", true},
        TextCase{"0f5e7c1-a2b3d-4e5f-8a9b-0c1d2e3f4a5b", false},
        TextCase{"0f5e7c1a--2b3d-4e5f-8a9b-0c1d2e3f4a5", false},
        TextCase{"0f5e7c1g-2b3d-4e5f-8a9b-0c1d2e3f4a5b", false},
        TextCase{"-0f5e7c1a2b3d4e5f8a9b0c1d2e3f4a5", false},
        TextCase{"00000000-0000-0000-0000-00000000000 ", false}));

TEST(CoreAcceptance, PortsTheCoreDials)
{
    for (const qint64 port : {1, 80, 443, 65535})
        EXPECT_TRUE(CoreAcceptance::isServerPort(port)) << port;
    for (const qint64 port : {qint64(0), qint64(-1), qint64(65536), qint64(70000), qint64(1) << 32})
        EXPECT_FALSE(CoreAcceptance::isServerPort(port)) << port;
}

class SpiderXRule : public ::testing::TestWithParam<TextCase> {};

TEST_P(SpiderXRule, FollowsTheCoresUrlParser)
{
    EXPECT_EQ(CoreAcceptance::isSpiderX(QString::fromUtf8(GetParam().text)), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpiderXRule,
    ::testing::Values(
        TextCase{"", true}, TextCase{"/", true}, TextCase{"/watch?v=1", true}, TextCase{"/a%20b", true},
        TextCase{"/путь/🚀", true}, TextCase{"/a?p=100-200&c=2", true}, TextCase{"/q?", true},
        // The parser never looks into the query.
        TextCase{"/q?%zz", true}, TextCase{"/q?a%", true}, TextCase{"/q?%zz#ok", true},
        // Three slashes are a path; two start a host and port, taken when they are plain.
        TextCase{"///x", true}, TextCase{"////", true}, TextCase{"//cdn.example:443/x", true},
        TextCase{"//cdn.example", true}, TextCase{"//", true}, TextCase{"//:8080/x", true},
        TextCase{"//host:x", false}, TextCase{"//host:443:1/x", false}, TextCase{"//user@host/x", false},
        TextCase{"//[::1]/x", false}, TextCase{"//h%41/x", false}, TextCase{"//ho st/x", false},
        // Escapes in the path and the fragment must be whole.
        TextCase{"/a%zz", false}, TextCase{"/a%2", false}, TextCase{"/a%", false}, TextCase{"/a#%zz", false},
        TextCase{"/a#b?%zz", false}, TextCase{"/a#%41", true}, TextCase{"/a?b#c", true},
        // Control characters before the fragment, in the query too; the fragment is not checked for them.
        TextCase{"/a\nb", false}, TextCase{"/a?b\tc", false}, TextCase{"/a\x7f", false},
        TextCase{"/a#b\tc", true},
        // Anything that does not start with "/".
        TextCase{"watch", false}, TextCase{"?q=1", false}, TextCase{" /", false},
        TextCase{"https://example.com/", false}));

TEST(CoreAcceptance, NetworksARecordDescribes)
{
    for (const char* network : {"tcp", "xhttp"})
        EXPECT_TRUE(CoreAcceptance::isKnownNetwork(QString::fromLatin1(network))) << network;
    for (const char* network :
         {"", "TCP", "raw", "splithttp", "ws", "grpc", "kcp", "httpupgrade", "h2", "quic"})
        EXPECT_FALSE(CoreAcceptance::isKnownNetwork(QString::fromLatin1(network))) << network;
}

// A server as providers give it: REALITY over TCP with a key the core takes.
VlessProfile good()
{
    return VlessProfile{.name = QStringLiteral("Узел"),
                        .server = QStringLiteral("srv.example"),
                        .port = 443,
                        .uuid = uuid,
                        .network = QStringLiteral("tcp"),
                        .publicKey = QStringLiteral("Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ"),
                        .shortId = QStringLiteral("ab")};
}

struct RefusalCase {
    const char* name;
    std::function<void(VlessProfile&)> change;
    const char* reason; // nullptr: the core takes the server
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusalTable : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTable, GivesTheFirstBrokenRulesReason)
{
    VlessProfile profile = good();
    GetParam().change(profile);
    const std::optional<QString> refusal = CoreAcceptance::refusal(profile);
    if (!GetParam().reason) {
        EXPECT_FALSE(refusal.has_value()) << refusal.value_or(QString()).toStdString();
        return;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, QString::fromUtf8(GetParam().reason));
}

const char* const badUserId =
    "Xray не примет id пользователя (UUID): нужен UUID из 32 шестнадцатеричных цифр, "
    "можно с дефисами, или строка от 1 до 30 байт.";
const char* const noPublicKey = "Для VLESS Reality обязателен Public Key (pbk).";
const char* const badSpiderX = "SpiderX (spx) для VLESS Reality должен быть путём, начинающимся с «/».";

INSTANTIATE_TEST_SUITE_P(
    Table, RefusalTable,
    ::testing::Values(
        RefusalCase{"Good", [](VlessProfile&) {}, nullptr},
        RefusalCase{"ShortUserId", [](VlessProfile& p) { p.uuid = QStringLiteral("id-1"); }, nullptr},
        RefusalCase{"UserIdOf31Bytes", [](VlessProfile& p) { p.uuid = uuid.left(31); }, badUserId},
        RefusalCase{"UserIdOf37Bytes", [](VlessProfile& p) { p.uuid += u'0'; }, badUserId},
        RefusalCase{"UserIdThatIsNoUuid", [](VlessProfile& p) { p.uuid[0] = u'x'; }, badUserId},
        RefusalCase{"Port70000", [](VlessProfile& p) { p.port = 70000; },
                    "Xray не примет порт 70000: подходят числа от 1 до 65535."},
        RefusalCase{"Port0", [](VlessProfile& p) { p.port = 0; },
                    "Xray не примет порт 0: подходят числа от 1 до 65535."},
        RefusalCase{"Port65535", [](VlessProfile& p) { p.port = 65535; }, nullptr},
        RefusalCase{"RealityWithoutKey", [](VlessProfile& p) { p.publicKey.clear(); }, noPublicKey},
        RefusalCase{"RealityKeyOfBlanks", [](VlessProfile& p) { p.publicKey = QStringLiteral("   "); },
                    "Public Key (pbk) для VLESS Reality должен быть ключом из 43 символов base64url."},
        RefusalCase{"TlsNeedsNoKey",
                    [](VlessProfile& p) {
                        p.realityEnabled = false;
                        p.publicKey.clear();
                    },
                    nullptr},
        RefusalCase{"UnknownNetwork", [](VlessProfile& p) { p.network = QStringLiteral("ws"); },
                    "Сеть (type) «ws» не поддерживается: подходят tcp и xhttp."},
        RefusalCase{"RealityOverGrpc", [](VlessProfile& p) { p.network = QStringLiteral("grpc"); },
                    "Сеть (type) «grpc» не поддерживается: подходят tcp и xhttp."},
        RefusalCase{"NetworkInCapitals", [](VlessProfile& p) { p.network = QStringLiteral("TCP"); },
                    "Сеть (type) «TCP» не поддерживается: подходят tcp и xhttp."},
        RefusalCase{"RealityOverXhttp", [](VlessProfile& p) { p.network = QStringLiteral("xhttp"); },
                    nullptr},
        RefusalCase{"SpiderXWithARawQuery", [](VlessProfile& p) { p.spiderX = QStringLiteral("/q?%zz"); },
                    nullptr},
        RefusalCase{"SpiderXOfThreeSlashes", [](VlessProfile& p) { p.spiderX = QStringLiteral("///x"); },
                    nullptr},
        RefusalCase{"SpiderXWithABrokenEscape", [](VlessProfile& p) { p.spiderX = QStringLiteral("/a%zz"); },
                    badSpiderX},
        // SpiderX belongs to REALITY: with TLS the configuration does not carry it.
        RefusalCase{"SpiderXOverTls",
                    [](VlessProfile& p) {
                        p.realityEnabled = false;
                        p.spiderX = QStringLiteral("x");
                    },
                    nullptr},
        RefusalCase{"FlowTheCoreDropped",
                    [](VlessProfile& p) { p.flow = QStringLiteral("xtls-rprx-direct"); },
                    "Xray не поддерживает flow «xtls-rprx-direct»: подходят только xtls-rprx-vision и "
                    "xtls-rprx-vision-udp443."},
        RefusalCase{"UnknownFingerprint",
                    [](VlessProfile& p) { p.fingerprint = QStringLiteral("chrome120"); },
                    "Xray не знает отпечаток TLS (fp) «chrome120»."},
        RefusalCase{"UnknownXhttpMode",
                    [](VlessProfile& p) {
                        p.network = QStringLiteral("xhttp");
                        p.xhttpMode = QStringLiteral("stream");
                    },
                    "Xray не поддерживает режим XHTTP (mode) «stream»: подходят auto, packet-up, stream-up и "
                    "stream-one."},
        // The rules are asked in order: the port before the id, the id before the key.
        RefusalCase{"SeveralBrokenRules",
                    [](VlessProfile& p) {
                        p.port = 70000;
                        p.uuid = uuid.left(31);
                        p.publicKey.clear();
                    },
                    "Xray не примет порт 70000: подходят числа от 1 до 65535."},
        RefusalCase{"UserIdBeforeKey",
                    [](VlessProfile& p) {
                        p.uuid = uuid.left(31);
                        p.publicKey.clear();
                    },
                    badUserId},
        RefusalCase{"NetworkBeforeKey",
                    [](VlessProfile& p) {
                        p.network = QStringLiteral("kcp");
                        p.publicKey.clear();
                    },
                    "Сеть (type) «kcp» не поддерживается: подходят tcp и xhttp."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The id is the user's key to the server: no reason ever shows it.
TEST(CoreAcceptance, ReasonNeverShowsTheUserId)
{
    VlessProfile profile = good();
    profile.uuid = QStringLiteral("secret-user-key-0123456789abcde"); // 31 bytes
    const std::optional<QString> refusal = CoreAcceptance::refusal(profile);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_FALSE(refusal->contains(QStringLiteral("secret")));
}

} // namespace
