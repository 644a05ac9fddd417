/*
 * Tests ConfigBuilder, which turns AppSettings into the JSON document the core runs on. Whole
 * documents are compared byte for byte with golden files; single members are checked one by one;
 * and the domain cleaning and the report of nodes the core would refuse are checked against
 * tables. Every test follows the same path: withProfiles or providerGroupWithDomains builds the
 * settings, and ConfigBuilder::build turns them into a document. dataLists and leftOutNodes are
 * then asked about those same settings. A golden mismatch leaves the built text in the working
 * folder through expectGolden.
 */
#include "platform/errors.h"
#include "xray/config_builder.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>

namespace {

// If the file cannot be opened, the EXPECT records a failure naming it and readAll yields an empty
// array. The comparison in expectGolden then fails as well, so the built document is still written
// out for inspection.
QByteArray golden(const char* name)
{
    // The directory macro is a string literal pasted before "/" at compile time, so the build must
    // define it as a quoted path.
    QFile file(QStringLiteral(ZYKVORN_XRAY_GOLDEN_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The document written as the file is, against the golden file. A differing document is
// left in the working folder under the golden's name, for a look or a deliberate update.
void expectGolden(const Json& document, const char* name)
{
    // The comparison is on the indented text, not on parsed JSON. Key order, indentation and
    // escaping all count, so a change in any of them shows as a difference.
    const QByteArray text = JsonText::indented(document);
    if (text == golden(name))
        return;
    // The name is relative and carries no folder, so the file lands in the current working
    // directory, and a later differing run overwrites it.
    QFile actual(QString::fromLatin1(name));
    if (actual.open(QIODevice::WriteOnly))
        actual.write(text);
    // ADD_FAILURE lets the rest of the test run. If the open failed, the message still names the
    // intended file even though nothing was written.
    ADD_FAILURE() << name << " differs; the document built is in " << actual.fileName().toStdString();
}

// A REALITY public key as the core wants it: 32 bytes in unpadded URL-safe Base64.
const QString realityKey = QStringLiteral("Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ");

// The profiles are taken by value, so giving them the group id "grp" changes only this copy.
// Members not named in the initializer keep the AppSettings defaults.
AppSettings withProfiles(QList<VlessProfile> profiles, QStringList domains = {})
{
    for (VlessProfile& profile : profiles)
        profile.subscriptionGroupId = QStringLiteral("grp");
    return AppSettings{.profiles = profiles, .directDomains = domains};
}

// A server the core takes: XHTTP over REALITY with a key.
VlessProfile usable(const QString& server, const QString& uuid = QStringLiteral("id"))
{
    // Only server, uuid and key are set; the rest are VlessProfile defaults. The tests below show
    // those defaults give XHTTP with REALITY and TLS on, and an XHTTP path of "/vpn-xhttp".
    return VlessProfile{.server = server, .uuid = uuid, .publicKey = realityKey};
}

// Indexing follows the layout the tests check: nodes at 0 to n-1, then "direct", then "block". The
// returned reference lives only as long as the document passed in.
const Json& outbound(const Json& document, std::size_t index)
{
    return document["outbounds"][index];
}

TEST(ConfigBuilderGolden, RealityOverXhttp)
{
    // The Cyrillic name and the "firefox" fingerprint go through to the golden file together with
    // every XHTTP and REALITY member set.
    AppSettings settings =
        withProfiles({VlessProfile{.name = QStringLiteral("Узел"),
                                   .server = QStringLiteral("vpn.example.com"),
                                   .port = 443,
                                   .uuid = QStringLiteral("11111111-2222-3333-4444-555555555555"),
                                   .network = QStringLiteral("xhttp"),
                                   .serverName = QStringLiteral("www.microsoft.com"),
                                   .publicKey = realityKey,
                                   .shortId = QStringLiteral("ab12"),
                                   .xhttpPath = QStringLiteral("/vpn-xhttp"),
                                   .fingerprint = QStringLiteral("firefox")}});
    expectGolden(ConfigBuilder::build(settings), "reality_xhttp.json");
}

TEST(ConfigBuilderGolden, TlsOverTcpWithHeaderDisguise)
{
    // The tcpSettings object is written into streamSettings unchanged;
    // TransportMembersFollowTheNetwork checks this member by member.
    const Json header = Json::parse(
        R"({"header":{"type":"http","request":{"path":["/"],"headers":{"Host":["cdn.example.net"]}}}})");
    // The flow of three spaces is trimmed to blank, so no flow member is written. The empty
    // fingerprint shows what TLS writes when none is given.
    AppSettings settings =
        withProfiles({VlessProfile{.server = QStringLiteral("tls.example.org"),
                                   .port = 8443,
                                   .uuid = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"),
                                   .flow = QStringLiteral("   "),
                                   .network = QStringLiteral("tcp"),
                                   .tcpSettings = header,
                                   .realityEnabled = false,
                                   .tlsEnabled = true,
                                   .fingerprint = QString()}});
    expectGolden(ConfigBuilder::build(settings), "tls_tcp_header.json");
}

TEST(ConfigBuilderGolden, NoSecurityOverTcp)
{
    // A bare IP with neither TLS nor REALITY, and sniffing off on this only node. Because sniffing
    // follows the first node, both inbounds are written with sniffing disabled.
    AppSettings settings = withProfiles({VlessProfile{.server = QStringLiteral("10.0.0.7"),
                                                      .port = 80,
                                                      .uuid = QStringLiteral("plain-user"),
                                                      .network = QStringLiteral("tcp"),
                                                      .realityEnabled = false,
                                                      .tlsEnabled = false,
                                                      .sniffEnabled = false}});
    expectGolden(ConfigBuilder::build(settings), "none_tcp.json");
}

TEST(ConfigBuilderGolden, TwoNodesWithDirectDomains)
{
    // The first node is XHTTP by default, so its Vision flow is dropped and its blank path is
    // written as the golden records. The second node's server is all blanks. The direct domains
    // repeat the DomainCleaning table: three are valid, "bad_domain" and "localhost" are not, and
    // "example.org" comes twice, so the golden fixes how a repeat is treated.
    AppSettings settings = withProfiles(
        {VlessProfile{.server = QStringLiteral("нода.example.com"),
                      .uuid = QStringLiteral("id-one"),
                      .flow = QStringLiteral(" xtls-rprx-vision "), // dropped: XHTTP
                      .publicKey = realityKey,
                      .xhttpPath = QStringLiteral("  "),
                      .fingerprint = QString()},
         VlessProfile{.server = QStringLiteral("  "), .uuid = QStringLiteral("id-two")},
         VlessProfile{.server = QStringLiteral("second.example.net"),
                      .port = 2053,
                      .uuid = QStringLiteral("id-three"),
                      .network = QStringLiteral("tcp"),
                      .serverName = QStringLiteral("sni.example.net"),
                      .realityEnabled = false,
                      .fingerprint = QStringLiteral("safari"),
                      .sniffEnabled = false}},
        {QStringLiteral("  HTTPS://Mail.Example.COM:443/inbox  "), QStringLiteral("*.example.org"),
         QStringLiteral("example.org"), QStringLiteral("bad_domain"), QStringLiteral("localhost"),
         QStringLiteral("example.org")});
    expectGolden(ConfigBuilder::build(settings), "two_nodes_direct_domains.json");
}

// The four kinds of server a provider serves, with the parameters real links carry, one
// server the core would refuse, and a remembered good node: the good node is first and
// the balancer's fallback, the refused one is left out.
TEST(ConfigBuilderGolden, ProviderGroupWithAGoodNode)
{
    // One user id is shared by every server, so servers differ only in transport and security.
    const QString id = QStringLiteral("0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b");
    // The third server's "chrome120" fingerprint is one the core refuses, as
    // NodesTheCoreWouldRefuseAreLeftOutAndReported shows, so it is the one left out.
    AppSettings settings = withProfiles({
        VlessProfile{.name = QStringLiteral("TCP TLS"),
                     .server = QStringLiteral("tls.example.net"),
                     .uuid = id,
                     .network = QStringLiteral("tcp"),
                     .serverName = QStringLiteral("tls.example.net"),
                     .realityEnabled = false,
                     .alpn = QStringLiteral("h2,http/1.1")},
        VlessProfile{.name = QStringLiteral("TCP REALITY Vision"),
                     .server = QStringLiteral("203.0.113.10"),
                     .uuid = id,
                     .flow = QStringLiteral("xtls-rprx-vision"),
                     .network = QStringLiteral("tcp"),
                     .serverName = QStringLiteral("www.example.com"),
                     .publicKey = realityKey,
                     .spiderX = QStringLiteral("/search?q=1")},
        VlessProfile{.name = QStringLiteral("Отказ ядра"),
                     .server = QStringLiteral("old.example.net"),
                     .uuid = id,
                     .network = QStringLiteral("tcp"),
                     .realityEnabled = false,
                     .fingerprint = QStringLiteral("chrome120")},
        VlessProfile{.name = QStringLiteral("XHTTP REALITY"),
                     .server = QStringLiteral("203.0.113.11"),
                     .uuid = id,
                     .serverName = QStringLiteral("www.example.com"),
                     .publicKey = realityKey,
                     .shortId = QStringLiteral("6ba85179e30d4fc2"),
                     .xhttpPath = QStringLiteral("/x"),
                     .xhttpMode = QStringLiteral("stream-one")},
        VlessProfile{.name = QStringLiteral("XHTTP TLS CDN"),
                     .server = QStringLiteral("cdn-edge.example.org"),
                     .uuid = id,
                     .serverName = QStringLiteral("front.example.org"),
                     .xhttpPath = QStringLiteral("/cdn"),
                     .xhttpHost = QStringLiteral("origin.example.org"),
                     .realityEnabled = false,
                     .alpn = QStringLiteral("h2")},
    });
    // Index 4 is the XHTTP TLS CDN server. Remembering it moves it to the front of the nodes and
    // makes it the balancer's fallbackTag.
    settings.rememberGoodNode(settings.profiles[4]);
    expectGolden(ConfigBuilder::build(settings), "provider_group_good_node.json");
}

// The provider group with the user's own domains and a second group beside it: the
// document every session of such a user runs on. Its golden file was written before the
// client had any switch of its own for the routing, and stays the same with them off.
AppSettings providerGroupWithDomains()
{
    const QString id = QStringLiteral("7d0c2b9e-4f1a-4c3b-9e8d-1a2b3c4d5e6f");
    // Three servers in "grp" using REALITY Vision over TCP, REALITY over XHTTP and TLS over TCP,
    // plus three of the user's domains, one of them a wildcard.
    AppSettings settings = withProfiles(
        {VlessProfile{.name = QStringLiteral("Нидерланды REALITY"),
                      .server = QStringLiteral("nl.example.net"),
                      .uuid = id,
                      .flow = QStringLiteral("xtls-rprx-vision"),
                      .network = QStringLiteral("tcp"),
                      .serverName = QStringLiteral("www.example.com"),
                      .publicKey = realityKey,
                      .shortId = QStringLiteral("a1b2c3d4")},
         VlessProfile{.name = QStringLiteral("Финляндия XHTTP"),
                      .server = QStringLiteral("fi.example.net"),
                      .uuid = id,
                      .serverName = QStringLiteral("www.example.com"),
                      .publicKey = realityKey,
                      .xhttpPath = QStringLiteral("/xh")},
         VlessProfile{.name = QStringLiteral("Германия TLS"),
                      .server = QStringLiteral("de.example.net"),
                      .uuid = id,
                      .network = QStringLiteral("tcp"),
                      .realityEnabled = false,
                      .alpn = QStringLiteral("h2,http/1.1")}},
        {QStringLiteral("gosuslugi.ru"), QStringLiteral("*.sberbank.ru"), QStringLiteral("ya.ru")});
    // A usable server from another group is put at the front of profiles, so selection, not
    // position, must keep it out. GoodNodeIsWrittenFirstAndNamedTheFallback shows that a profile
    // of another group is no node once "grp" is selected.
    VlessProfile other = usable(QStringLiteral("other.example.net"));
    other.subscriptionGroupId = QStringLiteral("other-group");
    settings.profiles.prepend(other);
    // Selecting "grp" is what the other group's profile is measured against; without it the golden
    // document would be built over a different set of nodes.
    settings.selectSubscription(QStringLiteral("grp"));
    return settings;
}

TEST(ConfigBuilderGolden, ProviderGroupWithDirectDomains)
{
    AppSettings settings = providerGroupWithDomains();
    expectGolden(ConfigBuilder::build(settings), "provider_group_direct_domains.json");
}

// With Russian sites off, whatever else the user has switched, the document is the one
// the client wrote before it had any switch: byte for byte.
TEST(ConfigBuilderGolden, SwitchesOffLeaveTheDocumentAsItWas)
{
    // These switches only govern the window and the tray. Building against the same golden file as
    // the test above proves they leave every byte of the document alone.
    AppSettings settings = providerGroupWithDomains();
    settings.closeToTray = true;
    settings.connectAtStart = true;
    settings.trayHintShown = true;
    expectGolden(ConfigBuilder::build(settings), "provider_group_direct_domains.json");
    // With the Russian-sites switch off, no extra data list is asked of the core.
    EXPECT_TRUE(ConfigBuilder::dataLists(settings).isEmpty());
}

// Russian sites direct: two direct rules after the user's domains and the private
// addresses, before the balancer, and nothing else changes; a probe's document has none.
TEST(ConfigBuilder, RussianSitesGoDirectBeforeTheBalancer)
{
    AppSettings settings = providerGroupWithDomains();
    // The document built before the switch is the reference for both the rule positions and the
    // rest of the document.
    const Json before = ConfigBuilder::build(settings);
    settings.russianSitesDirect = true;
    const Json after = ConfigBuilder::build(settings);

    const Json& rules = after["routing"]["rules"];
    // Five rules: the three from before (user's domains, private addresses, balancer) and the two
    // new direct rules.
    ASSERT_EQ(rules.size(), 5u);
    EXPECT_EQ(rules[0], before["routing"]["rules"][0]) << "the user's own domains first";
    EXPECT_EQ(rules[1], before["routing"]["rules"][1]);
    // dump compares text, so key order matters here. The Json type keeps insertion order, as the
    // "z" before "a" tcpSettings case below also shows, so the builder must write type, then
    // domain, then outboundTag.
    EXPECT_EQ(rules[2].dump(), R"({"type":"field","domain":["geosite:category-ru"],"outboundTag":"direct"})");
    EXPECT_EQ(rules[3].dump(), R"({"type":"field","ip":["geoip:ru"],"outboundTag":"direct"})");
    EXPECT_EQ(rules[4], before["routing"]["rules"][2]) << "the balancer last";
    // Putting the old rules back into a copy and comparing it with the old document proves the
    // switch touches nothing outside routing.rules.
    Json rest = after;
    rest["routing"]["rules"] = before["routing"]["rules"];
    EXPECT_EQ(rest, before);
    // dataLists names exactly the two lists the new rules refer to, geosite first.
    EXPECT_EQ(ConfigBuilder::dataLists(settings),
              (QStringList{QStringLiteral("geosite:category-ru"), QStringLiteral("geoip:ru")}));

    // A probe build with a port and a single-node override keeps only the three base rules.
    // Searching the whole dump makes sure "category-ru" appears nowhere else either.
    const Json probe = ConfigBuilder::build(settings, 40000, QList{settings.selectedProfiles().front()});
    EXPECT_EQ(probe["routing"]["rules"].size(), 3u);
    EXPECT_EQ(probe.dump().find("category-ru"), std::string::npos);
}

// One table row: the text as typed, what normalizeDomain should make of it, and whether
// validateDomain accepts that normalized form.
struct DomainCase {
    const char* typed;
    const char* normalized;
    bool valid;
};

// GoogleTest prints parameters with this, so a failing row shows its typed text in quotes instead
// of raw bytes.
void PrintTo(const DomainCase& c, std::ostream* out)
{
    *out << '"' << c.typed << '"';
}

class DomainCleaning : public ::testing::TestWithParam<DomainCase> {};

TEST_P(DomainCleaning, NormalizesThenValidates)
{
    const DomainCase& c = GetParam();
    const QString normalized = ConfigBuilder::normalizeDomain(QString::fromUtf8(c.typed));
    EXPECT_EQ(normalized, QString::fromUtf8(c.normalized));
    // Validation is applied to the normalized text, so a row's validity concerns the cleaned
    // domain, not the typed one.
    EXPECT_EQ(ConfigBuilder::validateDomain(normalized), c.valid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DomainCleaning,
    ::testing::Values(
        DomainCase{"  HTTPS://Mail.Example.COM:443/inbox  ", "mail.example.com", true},
        DomainCase{"*.example.org", "*.example.org", true}, DomainCase{"example.org", "example.org", true},
        DomainCase{"bad_domain", "bad_domain", false}, DomainCase{"localhost", "localhost", false},
        DomainCase{"http://a.b.example.com/x/y", "a.b.example.com", true},
        DomainCase{"xn--d1acufc.xn--p1ai", "xn--d1acufc.xn--p1ai", false},
        DomainCase{"xn--d1acufc.example.com", "xn--d1acufc.example.com", true},
        DomainCase{"site.example.com:8080", "site.example.com", true},
        DomainCase{"redirect.example.com/?to=https://x.org", "redirect.example.com", true},
        DomainCase{"proxy.example.comhttps://", "proxy.example.com", true},
        DomainCase{"-bad.example.com", "-bad.example.com", false},
        DomainCase{"bad-.example.com", "bad-.example.com", false},
        DomainCase{"example.c0m", "example.c0m", false},
        DomainCase{"*.*.example.com", "*.*.example.com", false}, DomainCase{"пример.рф", "пример.рф", false},
        DomainCase{"", "", false}, DomainCase{"   ", "", false}));

// A newline before, after or between names must fail. A check that accepts a match ending just
// before a trailing newline, or that works line by line, would let these through.
TEST(DomainValidation, AnchorsAtTheVeryEnd)
{
    EXPECT_TRUE(ConfigBuilder::validateDomain(QStringLiteral("example.com")));
    EXPECT_FALSE(ConfigBuilder::validateDomain(QStringLiteral("example.com\n")));
    EXPECT_FALSE(ConfigBuilder::validateDomain(QStringLiteral("\nexample.com")));
    EXPECT_FALSE(ConfigBuilder::validateDomain(QStringLiteral("a.example.com\nb.example.com")));
}

TEST(DomainValidation, LabelLengthLimits)
{
    // 63 characters is the longest label accepted; the 64-character label fails.
    const QString label63(63, u'a');
    EXPECT_TRUE(ConfigBuilder::validateDomain(label63 + QStringLiteral(".com")));
    EXPECT_FALSE(ConfigBuilder::validateDomain(label63 + QStringLiteral("a.com")));
    // The same 63 limit holds for the last label. "a.z" fails, so a last label of one letter is
    // too short.
    EXPECT_TRUE(ConfigBuilder::validateDomain(QStringLiteral("a.") + QString(63, u'z')));
    EXPECT_FALSE(ConfigBuilder::validateDomain(QStringLiteral("a.") + QString(64, u'z')));
    EXPECT_FALSE(ConfigBuilder::validateDomain(QStringLiteral("a.z")));
}

TEST(ConfigBuilder, WithoutDirectDomainsThePrivateRuleComesFirst)
{
    // Both domains fail validation, so no domain rule is written and the private-address rule
    // moves to the front.
    AppSettings settings = withProfiles({usable(QStringLiteral("s.example.com"))},
                                        {QStringLiteral("bad_domain"), QStringLiteral("localhost")});
    // The rules are copied, not bound by reference, because the document built in this statement
    // is a temporary that dies at its end.
    const Json rules = ConfigBuilder::build(settings)["routing"]["rules"];
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0]["ip"][0], "geoip:private");
    EXPECT_EQ(rules[1]["balancerTag"], "auto-latency");
}

TEST(ConfigBuilder, UnusableProfilesAreSkippedAndTagsFollowNodeOrder)
{
    // The second user id is only blanks, so that profile is no node.
    AppSettings settings = withProfiles({usable(QStringLiteral("one.example.com")),
                                         usable(QStringLiteral("two.example.com"), QStringLiteral(" \t")),
                                         usable(QStringLiteral("three.example.com"))});
    const Json document = ConfigBuilder::build(settings);
    // Two nodes plus direct and block.
    ASSERT_EQ(document["outbounds"].size(), 4u);
    EXPECT_EQ(outbound(document, 0)["tag"], "node-0000");
    EXPECT_EQ(outbound(document, 0)["settings"]["vnext"][0]["address"], "one.example.com");
    // Tags count written nodes, not profile positions, so the third profile becomes node-0001.
    EXPECT_EQ(outbound(document, 1)["tag"], "node-0001");
    EXPECT_EQ(outbound(document, 1)["settings"]["vnext"][0]["address"], "three.example.com");
    EXPECT_EQ(outbound(document, 2)["tag"], "direct");
    EXPECT_EQ(outbound(document, 3)["tag"], "block");
}

TEST(ConfigBuilder, NodeLimitIsFiveThousand)
{
    QList<VlessProfile> profiles;
    // Exactly at the limit: 5000 nodes are accepted, and their tags run to four digits.
    for (int i = 0; i < 5000; ++i)
        profiles.append(usable(QStringLiteral("n%1.example.com").arg(i)));
    AppSettings settings = withProfiles(profiles);
    const Json document = ConfigBuilder::build(settings);
    // 5000 nodes plus direct and block.
    ASSERT_EQ(document["outbounds"].size(), 5002u);
    EXPECT_EQ(outbound(document, 4999)["tag"], "node-4999");

    // An appended profile does not pass through withProfiles, so it needs the group id set by hand
    // to count as a node.
    settings.profiles.append(usable(QStringLiteral("one-more.example.com")));
    settings.profiles.back().subscriptionGroupId = QStringLiteral("grp");
    // Going one node over makes build throw StateError instead of writing a shortened document.
    // The message is compared in full.
    try {
        ConfigBuilder::build(settings);
        FAIL() << "5001 nodes were accepted";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Лимит конфигурации: 5000 узлов."));
    }
}

TEST(ConfigBuilder, WithoutUsableProfilesTheActiveProfileIsTheOneNode)
{
    // With no server and no user id the profile is unusable. Because no usable profile is left, it
    // is still written as the single node, with an empty address and its port 9000.
    AppSettings settings = withProfiles({VlessProfile{.name = QStringLiteral("Пустой"), .port = 9000}});
    const Json document = ConfigBuilder::build(settings);
    ASSERT_EQ(document["outbounds"].size(), 3u);
    EXPECT_EQ(outbound(document, 0)["settings"]["vnext"][0]["address"], "");
    EXPECT_EQ(outbound(document, 0)["settings"]["vnext"][0]["port"], 9000);

    // Even with no profiles at all the document has three outbounds: one node, direct and block.
    AppSettings empty{.profiles = {}};
    const Json fallback = ConfigBuilder::build(empty);
    EXPECT_EQ(fallback["outbounds"].size(), 3u);
    // The fallback node is made only for the document and is not added to the settings.
    EXPECT_TRUE(empty.profiles.isEmpty()) << "building the configuration changes no setting";
}

TEST(ConfigBuilder, OverridesChangePortsAndNodes)
{
    AppSettings settings = withProfiles({usable(QStringLiteral("stored.example.com"))});
    // The port override sets the first inbound to 40000 and the second to the next port. The node
    // list replaces the stored profiles, so stored.example.com is not written.
    const Json document =
        ConfigBuilder::build(settings, 40000, QList{usable(QStringLiteral("probe.example.com"))});
    EXPECT_EQ(document["inbounds"][0]["port"], 40000);
    EXPECT_EQ(document["inbounds"][1]["port"], 40001);
    ASSERT_EQ(document["outbounds"].size(), 3u);
    EXPECT_EQ(outbound(document, 0)["settings"]["vnext"][0]["address"], "probe.example.com");
}

TEST(ConfigBuilder, SecurityMembersFollowTheBooleans)
{
    // A REALITY profile without a fingerprint is written with "chrome", with serverName taken from
    // the server since none is set, and with spiderX "/".
    VlessProfile reality = usable(QStringLiteral("r.example.com"));
    reality.fingerprint.clear();
    VlessProfile tls = usable(QStringLiteral("t.example.com"));
    tls.realityEnabled = false;
    VlessProfile none = usable(QStringLiteral("n.example.com"));
    none.realityEnabled = false;
    none.tlsEnabled = false;
    // REALITY wins even with TLS off: the fourth outbound's security is still "reality".
    VlessProfile realityWithoutTls = usable(QStringLiteral("x.example.com"));
    realityWithoutTls.tlsEnabled = false;
    AppSettings settings = withProfiles({reality, tls, none, realityWithoutTls});
    const Json document = ConfigBuilder::build(settings);

    const Json& r = outbound(document, 0)["streamSettings"];
    EXPECT_EQ(r["security"], "reality");
    EXPECT_EQ(r["realitySettings"]["serverName"], "r.example.com");
    EXPECT_EQ(r["realitySettings"]["fingerprint"], "chrome");
    EXPECT_EQ(r["realitySettings"]["spiderX"], "/");
    EXPECT_FALSE(r.contains("tlsSettings"));
    const Json& t = outbound(document, 1)["streamSettings"];
    EXPECT_EQ(t["security"], "tls");
    // TLS writes exactly two members in tlsSettings for this profile.
    EXPECT_EQ(t["tlsSettings"].size(), 2u);
    const Json& n = outbound(document, 2)["streamSettings"];
    EXPECT_EQ(n["security"], "none");
    EXPECT_FALSE(n.contains("tlsSettings"));
    EXPECT_FALSE(n.contains("realitySettings"));
    EXPECT_EQ(outbound(document, 3)["streamSettings"]["security"], "reality");
}

TEST(ConfigBuilder, TransportMembersFollowTheNetwork)
{
    // The five profiles are empty TCP, TCP with settings, "TCP" in capitals, gRPC over REALITY and
    // XHTTP carrying leftover tcpSettings. The capitalized and gRPC ones are refused, so the XHTTP
    // profile becomes node 2 and "direct" follows at 3.
    VlessProfile tcpEmpty = usable(QStringLiteral("a.example.com"));
    tcpEmpty.network = QStringLiteral("tcp");
    VlessProfile tcpFull = tcpEmpty;
    tcpFull.tcpSettings = Json::parse(R"({"z":1,"a":{"b":[true]}})");
    VlessProfile upper = tcpFull;
    upper.network = QStringLiteral("TCP");
    VlessProfile grpc = usable(QStringLiteral("g.example.com"));
    grpc.network = QStringLiteral("grpc");
    VlessProfile xhttp = tcpFull;
    xhttp.network = QStringLiteral("xhttp");
    AppSettings settings = withProfiles({tcpEmpty, tcpFull, upper, grpc, xhttp});
    const Json document = ConfigBuilder::build(settings);
    EXPECT_FALSE(outbound(document, 0)["streamSettings"].contains("tcpSettings"));
    // The object keeps its key order ("z" before "a"), which shows the Json type does not sort
    // keys.
    EXPECT_EQ(outbound(document, 1)["streamSettings"]["tcpSettings"].dump(), R"({"z":1,"a":{"b":[true]}})");
    // Networks are compared exactly; a network the record cannot describe is no node.
    const Json& x = outbound(document, 2)["streamSettings"];
    EXPECT_EQ(x["network"], "xhttp");
    // TCP settings are written only for TCP; the XHTTP node drops those it carries.
    EXPECT_FALSE(x.contains("tcpSettings"));
    EXPECT_TRUE(x.contains("xhttpSettings"));
    EXPECT_EQ(outbound(document, 3)["tag"], "direct");
}

TEST(ConfigBuilder, FlowIsTrimmedAndOmittedWhenBlank)
{
    VlessProfile padded = usable(QStringLiteral("a.example.com"));
    padded.network = QStringLiteral("tcp");
    // Leading spaces and a trailing tab are trimmed away. A flow that is blank after trimming is
    // left out altogether.
    padded.flow = QStringLiteral("  xtls-rprx-vision\t");
    VlessProfile blank = usable(QStringLiteral("b.example.com"));
    blank.flow = QStringLiteral("  ");
    AppSettings settings = withProfiles({padded, blank});
    const Json document = ConfigBuilder::build(settings);
    EXPECT_EQ(outbound(document, 0)["settings"]["vnext"][0]["users"][0]["flow"], "xtls-rprx-vision");
    EXPECT_FALSE(outbound(document, 1)["settings"]["vnext"][0]["users"][0].contains("flow"));
}

TEST(ConfigBuilder, SniffingFollowsTheFirstNodeOnly)
{
    VlessProfile first = usable(QStringLiteral("a.example.com"));
    // Only the first node's sniffing switch counts; the second node's default is ignored, and both
    // inbounds follow the first.
    first.sniffEnabled = false;
    AppSettings settings = withProfiles({first, usable(QStringLiteral("b.example.com"))});
    const Json document = ConfigBuilder::build(settings);
    EXPECT_EQ(document["inbounds"][0]["sniffing"]["enabled"], false);
    EXPECT_EQ(document["inbounds"][1]["sniffing"]["enabled"], false);
}

TEST(ConfigBuilder, VisionFlowIsLeftOutOverXhttp)
{
    VlessProfile xhttp = usable(QStringLiteral("a.example.com"));
    // The same Vision flow is dropped over XHTTP and kept over TCP. Neither node is refused
    // because of it.
    xhttp.flow = QStringLiteral("xtls-rprx-vision");
    xhttp.publicKey = realityKey;
    VlessProfile tcp = xhttp;
    tcp.network = QStringLiteral("tcp");
    AppSettings settings = withProfiles({xhttp, tcp});
    const Json document = ConfigBuilder::build(settings);
    EXPECT_FALSE(outbound(document, 0)["settings"]["vnext"][0]["users"][0].contains("flow"));
    EXPECT_EQ(outbound(document, 1)["settings"]["vnext"][0]["users"][0]["flow"], "xtls-rprx-vision");
}

TEST(ConfigBuilder, ProviderParametersReachTheirSettings)
{
    VlessProfile xhttp = usable(QStringLiteral("a.example.com"));
    xhttp.realityEnabled = false;
    xhttp.xhttpHost = QStringLiteral("cdn.example.com");
    xhttp.xhttpMode = QStringLiteral("packet-up");
    // The ALPN list is split on commas with each part trimmed and empty parts dropped: " h2
    // ,,http/1.1," gives ["h2","http/1.1"].
    xhttp.alpn = QStringLiteral(" h2 ,,http/1.1,");
    VlessProfile reality = usable(QStringLiteral("b.example.com"));
    reality.network = QStringLiteral("tcp");
    reality.publicKey = realityKey;
    reality.spiderX = QStringLiteral("/p");
    // This ALPN must not reach realitySettings.
    reality.alpn = QStringLiteral("h2"); // REALITY takes its protocols from the imitated browser
    AppSettings settings = withProfiles({xhttp, reality});
    const Json document = ConfigBuilder::build(settings);
    const Json& a = outbound(document, 0)["streamSettings"];
    // Key order is path, mode, host, and the path is the default "/vpn-xhttp" because none was
    // set.
    EXPECT_EQ(a["xhttpSettings"],
              Json::parse(R"({"path":"/vpn-xhttp","mode":"packet-up","host":"cdn.example.com"})"));
    EXPECT_EQ(a["tlsSettings"]["alpn"], Json::parse(R"(["h2","http/1.1"])"));
    const Json& b = outbound(document, 1)["streamSettings"];
    EXPECT_EQ(b["realitySettings"]["spiderX"], "/p");
    EXPECT_FALSE(b["realitySettings"].contains("alpn"));
}

TEST(ConfigBuilder, ObservatoryProbesRarelyAndOnlyThroughTheNodes)
{
    AppSettings settings = withProfiles({usable(QStringLiteral("a.example.com"))});
    const Json observatory = ConfigBuilder::build(settings)["burstObservatory"];
    // The "node-" prefix picks every node tag and never "direct" or "block".
    EXPECT_EQ(observatory["subjectSelector"], Json::array({"node-"}));
    // About once per node in 30 s, three samples kept; no direct "connectivity" request
    // outside the tunnel after a failed probe.
    EXPECT_EQ(observatory["pingConfig"],
              Json::parse(R"({"destination":"https://www.gstatic.com/generate_204","interval":"30s",
                              "sampling":3,"timeout":"5s"})"));
}

// A server the core would refuse is left out and reported; the others make the group.
TEST(ConfigBuilder, NodesTheCoreWouldRefuseAreLeftOutAndReported)
{
    // Each variant below copies this good node and changes one member, so a refusal can only come
    // from that member.
    VlessProfile good = usable(QStringLiteral("good.example.com"));
    good.name = QStringLiteral("Хороший");
    good.publicKey = realityKey;
    VlessProfile fingerprint = good;
    fingerprint.name = QStringLiteral("Отпечаток");
    fingerprint.fingerprint = QStringLiteral("chrome120");
    VlessProfile flow = good;
    flow.name = QStringLiteral("Flow");
    flow.network = QStringLiteral("tcp");
    flow.flow = QStringLiteral("xtls-rprx-direct");
    VlessProfile key = good;
    key.name = QStringLiteral("Ключ");
    key.publicKey = QStringLiteral("PBKey");
    VlessProfile shortId = good;
    shortId.name = QStringLiteral("Short ID");
    shortId.shortId = QStringLiteral("abc");
    // A refused fingerprint combined with an empty user id: being unusable takes precedence, so
    // this profile is skipped without a report.
    VlessProfile unusable = fingerprint;
    unusable.uuid.clear();
    VlessProfile last = good;
    last.server = QStringLiteral("last.example.com");
    AppSettings settings = withProfiles({fingerprint, good, flow, key, shortId, unusable, last});

    const Json document = ConfigBuilder::build(settings);
    // Only good and last remain as nodes, followed by direct and block.
    ASSERT_EQ(document["outbounds"].size(), 4u);
    EXPECT_EQ(outbound(document, 0)["settings"]["vnext"][0]["address"], "good.example.com");
    EXPECT_EQ(outbound(document, 0)["tag"], "node-0000");
    EXPECT_EQ(outbound(document, 1)["settings"]["vnext"][0]["address"], "last.example.com");
    EXPECT_EQ(outbound(document, 1)["tag"], "node-0001");

    // leftOutNodes is computed from the settings alone and lists refused servers in profile order.
    const QList<LeftOutNode> leftOut = ConfigBuilder::leftOutNodes(settings);
    QStringList names;
    for (const LeftOutNode& node : leftOut)
        names.append(node.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Отпечаток"), QStringLiteral("Flow"), QStringLiteral("Ключ"),
                                  QStringLiteral("Short ID")}));
    ASSERT_EQ(leftOut.size(), 4);
    EXPECT_EQ(leftOut[0].reason, QStringLiteral("Xray не знает отпечаток TLS (fp) «chrome120»."));
    EXPECT_TRUE(leftOut[1].reason.contains(QStringLiteral("xtls-rprx-direct")));
    EXPECT_TRUE(leftOut[2].reason.startsWith(QStringLiteral("Public Key (pbk)")));
    EXPECT_TRUE(leftOut[3].reason.startsWith(QStringLiteral("Short ID (sid)")));

    // Nothing left out: nothing reported.
    AppSettings clean = withProfiles({good, last});
    EXPECT_TRUE(ConfigBuilder::leftOutNodes(clean).isEmpty());
}

// Every kind of server the core refuses is left out of its group with the reason, and
// the values the core takes stay in: a group with one bad server among good ones is
// written without it.
struct LeftOutCase {
    // The name doubles as the GoogleTest test name, so it must be a valid identifier.
    const char* name;
    // Applied to the suspect server only, after it is copied from the first one.
    std::function<void(VlessProfile&)> change;
    // An exact reason text; a null reason means the change is accepted.
    const char* reason; // nullptr: the server stays a node
};

void PrintTo(const LeftOutCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConfigBuilderLeavesOut : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(ConfigBuilderLeavesOut, TheServerTheCoreRefuses)
{
    // The base is TCP with REALITY, so the table's changes to network, key and spiderX are judged
    // against that transport.
    VlessProfile first = usable(QStringLiteral("first.example.com"));
    first.network = QStringLiteral("tcp");
    VlessProfile suspect = first;
    suspect.name = QStringLiteral("Под вопросом");
    suspect.server = QStringLiteral("suspect.example.com");
    GetParam().change(suspect);
    VlessProfile last = first;
    last.server = QStringLiteral("last.example.com");
    AppSettings settings = withProfiles({first, suspect, last});

    const Json document = ConfigBuilder::build(settings);
    QStringList addresses;
    // Only vless outbounds are counted, which skips direct and block whatever their position.
    for (const Json& out : document["outbounds"]) {
        if (out["protocol"] == "vless")
            addresses.append(JsonText::textOf(out["settings"]["vnext"][0]["address"]));
    }
    const QList<LeftOutNode> leftOut = ConfigBuilder::leftOutNodes(settings);
    // An accepted change keeps all three servers as nodes and reports nothing.
    if (!GetParam().reason) {
        EXPECT_EQ(addresses.size(), 3);
        EXPECT_TRUE(leftOut.isEmpty());
        return;
    }
    // A refused server drops out from the middle while the other two keep their order.
    EXPECT_EQ(addresses,
              (QStringList{QStringLiteral("first.example.com"), QStringLiteral("last.example.com")}));
    ASSERT_EQ(leftOut.size(), 1);
    EXPECT_EQ(leftOut[0].name, QStringLiteral("Под вопросом"));
    EXPECT_EQ(leftOut[0].reason, QString::fromUtf8(GetParam().reason));
}

// The one message shared by every refused user id in the table below.
const char* const badUserId =
    "Xray не примет id пользователя (UUID): нужен UUID из 32 шестнадцатеричных цифр, "
    "можно с дефисами, или строка от 1 до 30 байт.";

// Thirty bytes is the longest plain-text user id; 31 is refused. A 36-character non-hex string, or
// a UUID with one extra character, is refused; a capitalized UUID is accepted. Ports must be
// between 1 and 65535, and the message quotes the value given. Only tcp and xhttp are accepted,
// even with REALITY off. A broken percent escape is refused in the spiderX path but not in its
// query, and "///x" passes.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigBuilderLeavesOut,
    ::testing::Values(
        LeftOutCase{"UserIdOf31Bytes", [](VlessProfile& p) { p.uuid = QString(31, u'a'); }, badUserId},
        LeftOutCase{"UserIdOf37Bytes",
                    [](VlessProfile& p) { p.uuid = QStringLiteral("0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b0"); },
                    badUserId},
        LeftOutCase{"UserIdOf36BytesThatIsNoUuid", [](VlessProfile& p) { p.uuid = QString(36, u'z'); },
                    badUserId},
        LeftOutCase{"UserIdOf30Bytes", [](VlessProfile& p) { p.uuid = QString(30, u'a'); }, nullptr},
        LeftOutCase{"UserIdThatIsAUuid",
                    [](VlessProfile& p) { p.uuid = QStringLiteral("0F5E7C1A-2B3D-4E5F-8A9B-0C1D2E3F4A5B"); },
                    nullptr},
        LeftOutCase{"Port70000", [](VlessProfile& p) { p.port = 70000; },
                    "Xray не примет порт 70000: подходят числа от 1 до 65535."},
        LeftOutCase{"PortBelowOne", [](VlessProfile& p) { p.port = -443; },
                    "Xray не примет порт -443: подходят числа от 1 до 65535."},
        LeftOutCase{"RealityWithoutKey", [](VlessProfile& p) { p.publicKey.clear(); },
                    "Для VLESS Reality обязателен Public Key (pbk)."},
        LeftOutCase{"UnknownNetwork",
                    [](VlessProfile& p) {
                        // REALITY is turned off so the refusal can only come from the network.
                        p.network = QStringLiteral("ws");
                        p.realityEnabled = false;
                    },
                    "Сеть (type) «ws» не поддерживается: подходят tcp и xhttp."},
        LeftOutCase{"RealityOverGrpc", [](VlessProfile& p) { p.network = QStringLiteral("grpc"); },
                    "Сеть (type) «grpc» не поддерживается: подходят tcp и xhttp."},
        LeftOutCase{"RealityOverXhttp", [](VlessProfile& p) { p.network = QStringLiteral("xhttp"); },
                    nullptr},
        LeftOutCase{"SpiderXWithARawQuery", [](VlessProfile& p) { p.spiderX = QStringLiteral("/q?%zz"); },
                    nullptr},
        LeftOutCase{"SpiderXOfThreeSlashes", [](VlessProfile& p) { p.spiderX = QStringLiteral("///x"); },
                    nullptr},
        LeftOutCase{"SpiderXWithABrokenEscape", [](VlessProfile& p) { p.spiderX = QStringLiteral("/%zz"); },
                    "SpiderX (spx) для VLESS Reality должен быть путём, начинающимся с «/»."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ConfigBuilder, GoodNodeIsWrittenFirstAndNamedTheFallback)
{
    QList<VlessProfile> profiles;
    for (const char* server : {"a.example.com", "b.example.com", "c.example.com"})
        profiles.append(usable(QString::fromLatin1(server)));
    AppSettings settings = withProfiles(profiles);
    // The selection is set directly, so only "grp" profiles are nodes.
    settings.selectedSubscriptionId = QStringLiteral("grp");
    const auto addresses = [](const Json& document) {
        QStringList list;
        // The test is written as i + 2 < size, so the unsigned count cannot wrap, and it leaves
        // out the trailing direct and block outbounds.
        for (std::size_t i = 0; i + 2 < document["outbounds"].size(); ++i)
            list.append(JsonText::textOf(outbound(document, i)["settings"]["vnext"][0]["address"]));
        return list;
    };

    // None remembered: as before, and no fallback.
    const Json plain = ConfigBuilder::build(settings);
    EXPECT_EQ(addresses(plain), (QStringList{QStringLiteral("a.example.com"), QStringLiteral("b.example.com"),
                                             QStringLiteral("c.example.com")}));
    // With no good node remembered, the order is that of the profiles and no fallbackTag is
    // written.
    EXPECT_FALSE(plain["routing"]["balancers"][0].contains("fallbackTag"));

    // Remembered from a copy of another import: the key is the server's, not the record's.
    VlessProfile copy = profiles[2];
    copy.name = QStringLiteral("Другой");
    copy.subscriptionGroupId = QStringLiteral("other");
    settings.rememberGoodNode(copy);
    const Json document = ConfigBuilder::build(settings);
    // The good node moves to the front; the other nodes keep their relative order.
    EXPECT_EQ(addresses(document),
              (QStringList{QStringLiteral("c.example.com"), QStringLiteral("a.example.com"),
                           QStringLiteral("b.example.com")}));
    EXPECT_EQ(outbound(document, 0)["tag"], "node-0000");
    // Being first, the good node always carries tag node-0000, and that tag is the fallback.
    EXPECT_EQ(document["routing"]["balancers"][0]["fallbackTag"], "node-0000");
    EXPECT_EQ(document["routing"]["balancers"][0]["selector"], Json::array({"node-"}));

    // A good node that is not among the nodes (another group, unusable, refused) changes nothing.
    for (const auto& change : std::initializer_list<std::function<void(VlessProfile&)>>{
             [](VlessProfile& p) { p.subscriptionGroupId = QStringLiteral("other"); },
             [](VlessProfile& p) { p.uuid = QStringLiteral(" "); },
             [](VlessProfile& p) { p.fingerprint = QStringLiteral("chrome120"); }}) {
        // Each case works on its own copy, so one case's change does not carry into the next.
        AppSettings other = settings;
        change(other.profiles[2]);
        // The key is set to the changed profile's own dedupe key, so a match is certain, and the
        // only reason it is no fallback is that it is no node.
        other.goodNodeKey = other.profiles[2].dedupeKey();
        const Json built = ConfigBuilder::build(other);
        EXPECT_FALSE(built["routing"]["balancers"][0].contains("fallbackTag"));
        EXPECT_EQ(JsonText::textOf(outbound(built, 0)["settings"]["vnext"][0]["address"]),
                  QStringLiteral("a.example.com"));
    }
}

TEST(ConfigBuilder, AnyTextStaysValidJson)
{
    // The text holds a quote, a backslash, control characters, a newline, a tab, Cyrillic and a
    // lone high surrogate, and it goes into every text member.
    const QString odd =
        QStringLiteral("q\"uo\\te\u0001\u001f\n\tКириллица ") + QChar(0xD800) + QStringLiteral("end");
    VlessProfile profile{.name = odd,
                         .server = odd,
                         .uuid = odd,
                         .flow = odd,
                         .serverName = odd,
                         .publicKey = odd,
                         .shortId = odd,
                         .xhttpPath = odd,
                         .fingerprint = odd};
    AppSettings settings = withProfiles({profile}, {odd});
    const QByteArray text = JsonText::indented(ConfigBuilder::build(settings));
    // The indented output must parse back; a single badly escaped character would stop this.
    const std::optional<Json> parsed = JsonText::parse(text);
    ASSERT_TRUE(parsed.has_value());
    const QString server = JsonText::textOf((*parsed)["outbounds"][0]["settings"]["vnext"][0]["address"]);
    // Only the start and end are checked. The part around the lone surrogate is not compared,
    // since its encoding in the output may differ.
    EXPECT_TRUE(server.startsWith(QStringLiteral("q\"uo\\te\u0001\u001f\n\tКириллица ")));
    EXPECT_TRUE(server.endsWith(QStringLiteral("end")));
}

} // namespace
