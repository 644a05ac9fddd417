/*
 * Checks how VlessProfile reads and writes its JSON record and how it builds its dedupe key.
 * fromJson gets hand-written objects and must fall back to defaults member by member, turn scalars
 * into text where a member is text, and derive the reality and TLS flags from security. toJson
 * must write every member in a fixed order. dedupeKey must join the connection members in a set
 * order, lower-case the server, leave out names and bookkeeping, and add newer members only when
 * they are set.
 */
#include "model/vless_profile.h"

#include <gtest/gtest.h>

namespace {

// Json::parse throws on bad input, so every literal in these tables must itself be valid JSON;
// only fromJson's leniency is under test.
Json parsed(const char* text)
{
    return Json::parse(text);
}

struct SecurityCase {
    const char* json;
    bool reality;
    bool tls;
};

class ProfileSecurityReading : public ::testing::TestWithParam<SecurityCase> {};

TEST_P(ProfileSecurityReading, DerivesBothFlags)
{
    const VlessProfile p = VlessProfile::fromJson(parsed(GetParam().json));
    EXPECT_EQ(p.realityEnabled, GetParam().reality) << GetParam().json;
    EXPECT_EQ(p.tlsEnabled, GetParam().tls) << GetParam().json;
}

// Traced from the rows: security "tls" or "reality" decides both flags, and reality forces TLS on.
// Any other string, even "TLS" in capitals, clears both. With security absent or null, each flag
// comes from its own member, but only a JSON boolean counts, so "false" and 0 leave the default
// true.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileSecurityReading,
    ::testing::Values(SecurityCase{R"({"security": "none", "reality_enabled": true, "tls_enabled": true})",
                                   false, false},
                      SecurityCase{R"({"security": "tls"})", false, true},
                      SecurityCase{R"({"security": "reality", "tls_enabled": false})", true, true},
                      SecurityCase{R"({"security": null, "tls_enabled": false})", true, false},
                      SecurityCase{R"({"reality_enabled": false})", false, true},
                      SecurityCase{R"({"reality_enabled": "false", "tls_enabled": 0})", true, true},
                      SecurityCase{R"({"security": "TLS"})", false, false},
                      SecurityCase{R"({})", true, true}));

struct PortCase {
    const char* json;
    qint64 port;
};

class ProfilePortReading : public ::testing::TestWithParam<PortCase> {};

TEST_P(ProfilePortReading, ParsesTextFormAsInteger)
{
    EXPECT_EQ(VlessProfile::fromJson(parsed(GetParam().json)).port, GetParam().port) << GetParam().json;
}

// Integers are taken as they are, -5 included, and text made of digits is parsed. A fraction,
// 1e30, a number beyond 64 bits, a boolean, an array or null gives 443.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfilePortReading,
    ::testing::Values(PortCase{R"({"port": "8443"})", 8443}, PortCase{R"({"port": 8443})", 8443},
                      PortCase{R"({"port": "x"})", 443}, PortCase{R"({})", 443},
                      PortCase{R"({"port": null})", 443}, PortCase{R"({"port": 8443.5})", 443},
                      PortCase{R"({"port": 1e30})", 443}, PortCase{R"({"port": 99999999999999999999})", 443},
                      PortCase{R"({"port": true})", 443}, PortCase{R"({"port": [1]})", 443},
                      PortCase{R"({"port": -5})", -5}));

// An empty object gives exactly a default-constructed profile, as the final toJson comparison
// checks.
TEST(VlessProfileJson, EmptyObjectReadsAsDefaultPlaceholder)
{
    const VlessProfile p = VlessProfile::fromJson(Json::object());
    EXPECT_EQ(p.name, QStringLiteral("Основной профиль"));
    EXPECT_TRUE(p.server.isEmpty());
    EXPECT_TRUE(p.uuid.isEmpty());
    EXPECT_EQ(p.port, 443);
    EXPECT_EQ(p.network, QStringLiteral("xhttp"));
    EXPECT_EQ(p.xhttpPath, QStringLiteral("/vpn-xhttp"));
    EXPECT_EQ(p.fingerprint, QStringLiteral("chrome"));
    EXPECT_TRUE(p.realityEnabled && p.tlsEnabled && p.sniffEnabled);
    EXPECT_TRUE(p.source.isEmpty());
    EXPECT_TRUE(p.subscriptionGroupId.isEmpty());
    EXPECT_EQ(p.tcpSettings, Json::object());
    // Members that older files lack: none set.
    EXPECT_TRUE(p.spiderX.isEmpty() && p.xhttpHost.isEmpty() && p.xhttpMode.isEmpty() && p.alpn.isEmpty());
    EXPECT_EQ(p.toJson(), VlessProfile{}.toJson());
}

TEST(VlessProfileJson, WritesItsMembersInOrder)
{
    const VlessProfile p{
        .name = QStringLiteral("Узел"), .server = QStringLiteral("srv"), .realityEnabled = false};
    const Json written = p.toJson();
    std::vector<std::string> keys;
    for (const auto& item : written.items())
        keys.push_back(item.key());
    // The expected order is not alphabetical, so this also shows that Json keeps members in
    // insertion order.
    const std::vector<std::string> expected{"name",
                                            "server",
                                            "port",
                                            "uuid",
                                            "flow",
                                            "network",
                                            "security",
                                            "tcp_settings",
                                            "server_name",
                                            "public_key",
                                            "short_id",
                                            "spider_x",
                                            "xhttp_path",
                                            "xhttp_host",
                                            "xhttp_mode",
                                            "reality_enabled",
                                            "tls_enabled",
                                            "fingerprint",
                                            "alpn",
                                            "local_mixed_port",
                                            "sniff_enabled",
                                            "source",
                                            "subscription_group_id"};
    EXPECT_EQ(keys, expected);
    // security is written from the flags: reality off with TLS on by default gives "tls".
    EXPECT_EQ(p.toJson()["security"], "tls");
    EXPECT_EQ(p.toJson()["local_mixed_port"], 17808);
}

TEST(VlessProfileJson, TextMembersTakeTextFormOfOtherValues)
{
    // Numbers and booleans take their text form, null gives an empty string, and an array gives
    // its compact JSON text.
    const VlessProfile p =
        VlessProfile::fromJson(parsed(R"({"name": 12, "server": true, "uuid": null, "flow": [1,2]})"));
    EXPECT_EQ(p.name, QStringLiteral("12"));
    EXPECT_EQ(p.server, QStringLiteral("true"));
    EXPECT_EQ(p.uuid, QString());
    EXPECT_EQ(p.flow, QStringLiteral("[1,2]"));
}

TEST(VlessProfileJson, GroupIdFallsBackToOlderKey)
{
    // subscription_group_id wins when it is present and not null; otherwise the older
    // subscription_id is used.
    EXPECT_EQ(VlessProfile::fromJson(parsed(R"({"subscription_id": "old"})")).subscriptionGroupId,
              QStringLiteral("old"));
    EXPECT_EQ(VlessProfile::fromJson(parsed(R"({"subscription_id": "old", "subscription_group_id": "new"})"))
                  .subscriptionGroupId,
              QStringLiteral("new"));
    EXPECT_EQ(VlessProfile::fromJson(parsed(R"({"subscription_id": "old", "subscription_group_id": null})"))
                  .subscriptionGroupId,
              QStringLiteral("old"));
}

TEST(VlessProfileJson, TcpSettingsCopiedOnlyWhenObject)
{
    // An object is kept with its members in their given order; anything else gives an empty
    // object.
    const VlessProfile p = VlessProfile::fromJson(parsed(R"({"tcp_settings": {"b": 1, "a": {"c": [2]}}})"));
    EXPECT_EQ(JsonText::compact(p.tcpSettings), QByteArray(R"({"b":1,"a":{"c":[2]}})"));
    EXPECT_EQ(VlessProfile::fromJson(parsed(R"({"tcp_settings": [1]})")).tcpSettings, Json::object());
}

// Every member survives toJson followed by fromJson, except that reality on reads TLS back as on.
TEST(VlessProfileJson, RoundTripKeepsEveryFieldButRealityForcesTls)
{
    Json tcp = Json::object();
    tcp["header"] = Json::object({{"type", "http"}});
    const VlessProfile original{.name = QStringLiteral("Имя 🚀"),
                                .server = QStringLiteral("Example.COM"),
                                .port = 8443,
                                .uuid = QStringLiteral("id"),
                                .flow = QStringLiteral("xtls-rprx-vision"),
                                .network = QStringLiteral("tcp"),
                                .tcpSettings = tcp,
                                .serverName = QStringLiteral("sni"),
                                .publicKey = QStringLiteral("pbk"),
                                .shortId = QStringLiteral("sid"),
                                .spiderX = QStringLiteral("/spx"),
                                .xhttpPath = QStringLiteral("/p"),
                                .xhttpHost = QStringLiteral("cdn.example"),
                                .xhttpMode = QStringLiteral("packet-up"),
                                .realityEnabled = true,
                                .tlsEnabled = false,
                                .fingerprint = QStringLiteral("firefox"),
                                .alpn = QStringLiteral("h2,http/1.1"),
                                .sniffEnabled = false,
                                .source = QStringLiteral("https://host"),
                                .subscriptionGroupId = QStringLiteral("g")};
    const VlessProfile back = VlessProfile::fromJson(original.toJson());
    // The expected profile is the original with tlsEnabled raised, since reality on reads TLS back
    // as on.
    VlessProfile expected = original;
    expected.tlsEnabled = true;
    EXPECT_EQ(back.toJson(), expected.toJson());
    EXPECT_EQ(back.sniffEnabled, false);
    EXPECT_EQ(back.tlsEnabled, true);
    EXPECT_EQ(back.spiderX, QStringLiteral("/spx"));
    EXPECT_EQ(back.xhttpHost, QStringLiteral("cdn.example"));
    EXPECT_EQ(back.xhttpMode, QStringLiteral("packet-up"));
    EXPECT_EQ(back.alpn, QStringLiteral("h2,http/1.1"));
}

TEST(VlessProfileJson, NewerMembersAreReadLeniently)
{
    // spider_x, xhttp_host, xhttp_mode and alpn follow the same text rules as the older members.
    const VlessProfile p = VlessProfile::fromJson(
        parsed(R"({"spider_x": null, "xhttp_host": 5, "xhttp_mode": "stream-up", "alpn": ["h2"]})"));
    EXPECT_EQ(p.spiderX, QString());
    EXPECT_EQ(p.xhttpHost, QStringLiteral("5"));
    EXPECT_EQ(p.xhttpMode, QStringLiteral("stream-up"));
    EXPECT_EQ(p.alpn, QStringLiteral(R"(["h2"])"));
}

TEST(VlessProfileJson, LocalMixedPortIsIgnored)
{
    // local_mixed_port is not read: toJson writes 17808 whatever the input held.
    const VlessProfile p = VlessProfile::fromJson(parsed(R"({"local_mixed_port": 1})"));
    EXPECT_EQ(p.toJson()["local_mixed_port"], 17808);
}

TEST(VlessProfileDedupeKey, HasItsThirteenPartsInOrder)
{
    Json tcp = Json::object();
    tcp["k"] = "v";
    const VlessProfile p{.server = QStringLiteral("SRV"),
                         .port = 1,
                         .uuid = QStringLiteral("u"),
                         .flow = QStringLiteral("f"),
                         .network = QStringLiteral("tcp"),
                         .tcpSettings = tcp,
                         .serverName = QStringLiteral("s"),
                         .publicKey = QStringLiteral("k"),
                         .shortId = QStringLiteral("i"),
                         .xhttpPath = QStringLiteral("/x"),
                         .realityEnabled = false,
                         .tlsEnabled = true,
                         .fingerprint = QStringLiteral("fp")};
    // Traced from the expected text: the lower-cased server and the port are joined by ":". Then
    // come uuid, network, compact tcp_settings, server_name, xhttp_path, flow, reality, tls,
    // public_key, short_id and fingerprint, each joined by "/" with no escaping. So the path "/x"
    // after "s" shows as "s//x", and a default profile's empty members leave runs of slashes.
    EXPECT_EQ(p.dedupeKey(), QStringLiteral(R"(srv:1/u/tcp/{"k":"v"}/s//x/f/false/true/k/i/fp)"));
    EXPECT_EQ(VlessProfile{}.dedupeKey(), QStringLiteral(":443//xhttp/{}///vpn-xhttp//true/true///chrome"));
}

// The members that came later join the key named, and only when set: the keys of
// records without them stay as they were, and each differs from a record without it.
TEST(VlessProfileDedupeKey, LaterMembersJoinOnlyWhenSet)
{
    const VlessProfile base{.server = QStringLiteral("srv"), .uuid = QStringLiteral("u")};
    const QString key = base.dedupeKey();
    VlessProfile all = base;
    all.spiderX = QStringLiteral("/s");
    all.xhttpHost = QStringLiteral("cdn");
    all.xhttpMode = QStringLiteral("packet-up");
    all.alpn = QStringLiteral("h2");
    // Each set member is appended after the thirteen parts with its own label: spx=, host=, mode=
    // or alpn=.
    EXPECT_EQ(all.dedupeKey(), key + QStringLiteral("/spx=/s/host=cdn/mode=packet-up/alpn=h2"));
    // Pointers to the four members let one loop set each of them alone and check that the key
    // changes.
    for (QString VlessProfile::*member :
         {&VlessProfile::spiderX, &VlessProfile::xhttpHost, &VlessProfile::xhttpMode, &VlessProfile::alpn}) {
        VlessProfile one = base;
        one.*member = QStringLiteral("x");
        EXPECT_NE(one.dedupeKey(), key);
    }
    // The same text in two members is two servers.
    VlessProfile host = base, mode = base;
    host.xhttpHost = QStringLiteral("x");
    mode.xhttpMode = QStringLiteral("x");
    // The labels are what keep the same text in two different members apart.
    EXPECT_NE(host.dedupeKey(), mode.dedupeKey());
}

TEST(VlessProfileDedupeKey, IgnoresBookkeepingAndServerCaseButNotMemberOrder)
{
    const VlessProfile a{.name = QStringLiteral("a"),
                         .server = QStringLiteral("Host"),
                         .source = QStringLiteral("x"),
                         .subscriptionGroupId = QStringLiteral("1")};
    VlessProfile b{.name = QStringLiteral("b"), .server = QStringLiteral("hOST"), .sniffEnabled = false};
    // name, source, group and sniffing stay out of the key, and the server is compared without
    // regard to case.
    EXPECT_EQ(a.dedupeKey(), b.dedupeKey());

    VlessProfile first, second;
    first.tcpSettings = Json::parse(R"({"a":1,"b":2})");
    second.tcpSettings = Json::parse(R"({"b":2,"a":1})");
    // tcp_settings enters the key as compact text in member order, so the same members in another
    // order make another key.
    EXPECT_NE(first.dedupeKey(), second.dedupeKey());
}

TEST(VlessProfile, UsableNeedsServerAndUuidAfterTrimming)
{
    // Both server and uuid must be non-empty once surrounding whitespace is trimmed.
    EXPECT_TRUE((VlessProfile{.server = QStringLiteral("s"), .uuid = QStringLiteral("u")}.isUsable()));
    EXPECT_FALSE((VlessProfile{.server = QStringLiteral(" "), .uuid = QStringLiteral("u")}.isUsable()));
    EXPECT_FALSE((VlessProfile{.server = QStringLiteral("s"), .uuid = QStringLiteral("\t")}.isUsable()));
}

} // namespace
