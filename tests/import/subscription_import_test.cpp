// importDetailed on pasted text: classification, bodies of every form, limits,
// encrypted links and the refusals. Downloads are covered in the download tests.

#include "crypt1_link.h"
#include "import/import_messages.h"
#include "import/subscription_body.h"
#include "import/subscription_import_result.h"
#include "import/uri_reference.h"
#include "import/vless_profile_import.h"
#include "qstring_stream.h"
#include "run_task.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace ImportMessages;

const QString pasted = QStringLiteral("Вставленная подписка");

SubscriptionImportResult importText(const QString& text)
{
    return TestSupport::runTask(VlessProfileImport::importDetailed(text));
}

// The message of the FormatError the import fails with; a test failure when it does not.
QString refusalOf(const QString& text)
{
    try {
        const SubscriptionImportResult result = importText(text);
        ADD_FAILURE() << "imported " << result.profiles.size() << " from " << text.left(200);
    } catch (const FormatError& error) {
        return error.message();
    } catch (const std::exception& other) {
        ADD_FAILURE() << "wrong kind of failure: " << errorText(other);
    }
    return {};
}

// The import fails with a FormatError carrying exactly this message.
void expectRefusal(const QString& text, const QString& message)
{
    EXPECT_EQ(refusalOf(text), message) << text.left(200);
}

// The same, for the refusals of a body that go on to say what the body held.
void expectRefusalStartingWith(const QString& text, const QString& message)
{
    const QString refusal = refusalOf(text);
    EXPECT_TRUE(refusal.startsWith(message)) << refusal << "\n" << text.left(200);
}

// A REALITY public key as the core wants it: 32 bytes in unpadded URL-safe Base64.
const QString realityKey = QStringLiteral("Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ");

// extra: more query parameters, "&" first.
QString vless(int n, const QString& extra = {})
{
    return QStringLiteral("vless://id-%1@node%1.example:443?type=tcp&security=reality&pbk=%3&sid=ab%2#n%1")
        .arg(n)
        .arg(extra, realityKey);
}

QStringList names(const SubscriptionImportResult& result)
{
    QStringList list;
    for (const VlessProfile& profile : result.profiles)
        list.append(profile.name);
    return list;
}

Json outbound(const QString& address, const QString& id, const Json& stream, const char* tag = "node")
{
    Json out = Json::object();
    if (tag)
        out["tag"] = tag;
    out["protocol"] = "vless";
    Json user = Json::object();
    user["id"] = JsonText::fromQString(id);
    Json server = Json::object();
    server["address"] = JsonText::fromQString(address);
    server["port"] = 8443;
    server["users"] = Json::array({user});
    out["settings"] = Json::object();
    out["settings"]["vnext"] = Json::array({server});
    if (!stream.is_null())
        out["streamSettings"] = stream;
    return out;
}

Json realityXhttp()
{
    Json stream = Json::parse(R"({"network":"xhttp","security":"reality",
        "realitySettings":{"serverName":"sni.example","publicKey":"","shortId":"a1b2","fingerprint":"safari"},
        "tlsSettings":{"serverName":"ignored.example"},"xhttpSettings":{"path":"/xh"}})");
    stream["realitySettings"]["publicKey"] = JsonText::fromQString(realityKey);
    return stream;
}

QString configText(const Json& outbounds)
{
    Json config = Json::object();
    config["outbounds"] = outbounds;
    return QString::fromUtf8(JsonText::indented(config));
}

// --- single links and classification -------------------------------------------------

TEST(SubscriptionImport, SingleLinkHasNoSourceAndNothingSkipped)
{
    const SubscriptionImportResult result =
        importText(QStringLiteral("  ") + vless(1) + QStringLiteral("\n"));
    ASSERT_EQ(result.profiles.size(), 1);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_TRUE(result.profiles[0].source.isEmpty());
    EXPECT_TRUE(result.profiles[0].subscriptionGroupId.isEmpty());
}

TEST(SubscriptionImport, LinkWithALineBreakInsideGoesThroughTheBody)
{
    const SubscriptionImportResult result = importText(vless(1) + QStringLiteral("\r\n# комментарий"));
    ASSERT_EQ(result.profiles.size(), 1);
    EXPECT_EQ(result.profiles[0].source, pasted);
    EXPECT_EQ(result.skipped, 0);
}

TEST(SubscriptionImport, SingleLinkRefusalKeepsItsOwnMessage)
{
    expectRefusal(QStringLiteral("vless://id@srv?type=ws"), unsupportedVless());
    EXPECT_THROW(importText(QStringLiteral("vless://id@srv:99999?type=tcp")), UriSyntaxError);
}

TEST(SubscriptionImport, KwozLinksAreRefusedWhateverFollows)
{
    for (const char* text : {"kwoz://crypt4/AAAA", "kwoz://crypt5/x", "KWOZ://anything", " kwoz:x "})
        expectRefusal(QString::fromUtf8(text), kwozRefused());
}

TEST(SubscriptionImport, ImportWrapperIsUnwrapped)
{
    const QString encoded =
        QString::fromLatin1(QUrl::toPercentEncoding(vless(1, QStringLiteral("&path=/a+x"))));
    const SubscriptionImportResult single = importText(QStringLiteral("yuxo://import/") + encoded);
    ASSERT_EQ(single.profiles.size(), 1);
    EXPECT_TRUE(single.profiles[0].source.isEmpty()); // a single link again
    EXPECT_EQ(single.profiles[0].xhttpPath,
              QStringLiteral("/a x")); // "+" survives the unwrapping, then reads as a blank

    const QString list = vless(1) + u'\n' + vless(2) + QStringLiteral("\nvmess://x");
    const SubscriptionImportResult body =
        importText(QStringLiteral("yuxo://import/") + QString::fromLatin1(QUrl::toPercentEncoding(list)));
    EXPECT_EQ(names(body), (QStringList{QStringLiteral("n1"), QStringLiteral("n2")}));
    EXPECT_EQ(body.skipped, 1);
    EXPECT_EQ(body.profiles[0].source, pasted);
}

TEST(SubscriptionImport, UndecodableImportWrapperIsRefused)
{
    for (const char* text : {"yuxo://import/%zz", "yuxo://import/%FF%FE", "yuxo://import/abc%4"})
        expectRefusal(QString::fromUtf8(text), badImportWrapper());
}

TEST(SubscriptionImport, WrappedKwozIsNotCheckedAgain)
{
    // The unwrapped text is a body now; it holds no supported profile.
    expectRefusalStartingWith(QStringLiteral("yuxo://import/kwoz%3A%2F%2Fcrypt4%2Fx"), noSupportedProfile());
}

// --- bodies: lists and Base64 --------------------------------------------------------

const QString mixedList = vless(1) + QStringLiteral("\n") + vless(1) +
                          QStringLiteral("\r\nvmess://eyJhZGQiOiJ4In0=\n") +
                          QStringLiteral("vless://id@srv?type=tcp&security=xtls\n# just a comment\n\n   \n");

TEST(SubscriptionImport, PastedListCountsDuplicatesUnsupportedAndUnparsable)
{
    const SubscriptionImportResult result = importText(mixedList);
    ASSERT_EQ(result.profiles.size(), 1);
    EXPECT_EQ(result.profiles[0].name, QStringLiteral("n1"));
    EXPECT_EQ(result.profiles[0].source, pasted);
    EXPECT_EQ(result.skipped, 3);
}

// Links with values the core refuses are refused one by one and counted among the
// skipped, so that they cannot make the core refuse the whole group.
TEST(SubscriptionImport, LinksTheCoreWouldRefuseAreSkipped)
{
    const QString list = vless(1) + u'\n' + vless(2, QStringLiteral("&fp=chrome120")) + u'\n' +
                         vless(3, QStringLiteral("&flow=xtls-rprx-direct")) + u'\n' +
                         vless(4).replace(realityKey, QStringLiteral("short")) + u'\n' +
                         vless(5, QStringLiteral("0")) + u'\n' + vless(6, QStringLiteral("&spx=x")) + u'\n' +
                         QStringLiteral("vless://u@x.example?type=xhttp&security=tls&mode=grpc\n") +
                         vless(7, QStringLiteral("&type=raw"));
    const SubscriptionImportResult result = importText(list);
    EXPECT_EQ(names(result), (QStringList{QStringLiteral("n1"), QStringLiteral("n7")}));
    EXPECT_EQ(result.skipped, 6);
}

TEST(SubscriptionImport, Base64ListInEveryFormGivesTheSameResult)
{
    // Enough lines that the Base64 text holds "+" and "/" (or "-" and "_").
    QString list = mixedList;
    for (int i = 2; i < 40; ++i)
        list += vless(i, QStringLiteral("&path=/%1~?>").arg(i)) + u'\n';
    const SubscriptionImportResult plain = importText(list);

    const QByteArray standard = list.toUtf8().toBase64();
    const QByteArray urlSafe = list.toUtf8().toBase64(QByteArray::Base64UrlEncoding);
    ASSERT_TRUE(standard.contains('+') || standard.contains('/'));
    QByteArray broken;
    for (qsizetype i = 0; i < standard.size(); i += 76)
        broken += standard.mid(i, 76) + "\r\n";
    const QByteArray withoutPadding =
        urlSafe.endsWith('=') ? QByteArray(urlSafe).replace('=', "") : urlSafe + "";

    for (const QByteArray& body : {standard, urlSafe, broken, withoutPadding, "\xEF\xBB\xBF" + standard}) {
        const SubscriptionImportResult result = importText(QString::fromUtf8(body));
        EXPECT_EQ(names(result), names(plain));
        EXPECT_EQ(result.skipped, plain.skipped);
        EXPECT_EQ(result.profiles[0].source, pasted);
    }
}

TEST(SubscriptionImport, Base64TextMayStartWithAByteOrderMark)
{
    const QByteArray encoded = ("\xEF\xBB\xBF" + vless(7) + QStringLiteral("\nss://x")).toUtf8().toBase64();
    const SubscriptionImportResult result = importText(QString::fromLatin1(encoded));
    EXPECT_EQ(names(result), QStringList{QStringLiteral("n7")});
    EXPECT_EQ(result.skipped, 1);
}

TEST(SubscriptionImport, BodyStartingWithAByteOrderMarkIsReadNormally)
{
    const SubscriptionImportResult result = importText(QChar(0xFEFF) + vless(1) + u'\n' + vless(2));
    EXPECT_EQ(names(result), (QStringList{QStringLiteral("n1"), QStringLiteral("n2")}));
}

TEST(SubscriptionImport, Base64OfXrayConfigurationsIsImportedWhole)
{
    Json configs = Json::array();
    configs.push_back(Json::parse(
        configText(Json::array({outbound("a.example", "ID-A", realityXhttp(), "A")})).toStdString()));
    configs.push_back(Json::parse(
        configText(Json::array({outbound("b.example", "ID-B", realityXhttp(), "B")})).toStdString()));
    const QString text = QString::fromLatin1(JsonText::compact(configs).toBase64());
    const SubscriptionImportResult result = importText(text);
    EXPECT_EQ(names(result), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(result.profiles[1].source, pasted);
    EXPECT_EQ(result.skipped, 0);
}

TEST(SubscriptionImport, Base64OfBrokenJsonEndsWithTheNoProfileMessage)
{
    expectRefusalStartingWith(QString::fromLatin1(QByteArray("[not json]\nvmess://x").toBase64()),
                              noSupportedProfile());
    expectRefusalStartingWith(QString::fromLatin1(QByteArray(R"({"outbounds":[]})").toBase64()),
                              noSupportedProfile());
}

struct LineCase {
    const char* line;
    qint64 skipped;
};

class UnsupportedLineRule : public ::testing::TestWithParam<LineCase> {};

TEST_P(UnsupportedLineRule, CountsOtherSchemesOnly)
{
    const SubscriptionImportResult result = importText(vless(1) + u'\n' + QString::fromUtf8(GetParam().line));
    EXPECT_EQ(result.profiles.size(), 1);
    EXPECT_EQ(result.skipped, GetParam().skipped) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Table, UnsupportedLineRule,
                         ::testing::Values(LineCase{"vmess://abc", 1}, LineCase{"trojan://p@h:443", 1},
                                           LineCase{"ss://YWVz@h:1", 1}, LineCase{"hysteria2://x", 1},
                                           LineCase{"a+b.c-9://x", 1}, LineCase{"HTTP://h/x", 1},
                                           LineCase{"VLESS://id@h?type=tcp", 1}, LineCase{"http://h/x", 0},
                                           LineCase{"https://h/x", 0}, LineCase{"# vmess://x", 0},
                                           LineCase{"just words", 0}, LineCase{"9p://x", 0},
                                           LineCase{"mailto:x@y", 0}, LineCase{"  \t ss://x  ", 1},
                                           LineCase{"vless://id@h?type=ws", 1}, LineCase{"vless://", 1}));

// --- JSON bodies -----------------------------------------------------------------------

TEST(SubscriptionImport, XrayConfigurationYieldsItsVlessOutbounds)
{
    Json outbounds = Json::array({outbound("Srv.Example", "ID-1", realityXhttp(), "Узел")});
    outbounds.push_back(Json::parse(R"({"protocol":"freedom","tag":"direct"})"));
    outbounds.push_back(Json::parse(R"({"protocol":"blackhole","tag":"block"})"));
    const SubscriptionImportResult result = importText(configText(outbounds));
    ASSERT_EQ(result.profiles.size(), 1);
    EXPECT_EQ(result.skipped, 0);
    const VlessProfile& p = result.profiles[0];
    EXPECT_EQ(p.name, QStringLiteral("Узел"));
    EXPECT_EQ(p.server, QStringLiteral("Srv.Example"));
    EXPECT_EQ(p.port, 8443);
    EXPECT_EQ(p.uuid, QStringLiteral("ID-1"));
    EXPECT_EQ(p.network, QStringLiteral("xhttp"));
    EXPECT_EQ(p.serverName, QStringLiteral("sni.example"));
    EXPECT_EQ(p.publicKey, realityKey);
    EXPECT_EQ(p.shortId, QStringLiteral("a1b2"));
    EXPECT_EQ(p.xhttpPath, QStringLiteral("/xh"));
    EXPECT_TRUE(p.realityEnabled && p.tlsEnabled);
    EXPECT_EQ(p.fingerprint, QStringLiteral("chrome"));
    EXPECT_EQ(p.source, pasted);
}

// A byte-order mark before the whole body is dropped; inside the JSON text it is a
// character of the string that holds it.
TEST(SubscriptionImport, ByteOrderMarkInsideJsonStringsIsKept)
{
    const QString mark(QChar(0xFEFF));
    const QString tag = mark + QStringLiteral("Узел");
    Json out = outbound(mark + QStringLiteral("srv.example"), QStringLiteral("ID"), realityXhttp());
    out["tag"] = JsonText::fromQString(tag);
    const SubscriptionImportResult result = importText(mark + configText(Json::array({out})));
    ASSERT_EQ(result.profiles.size(), 1);
    EXPECT_EQ(result.profiles[0].name, tag);
    EXPECT_EQ(result.profiles[0].server, mark + QStringLiteral("srv.example"));

    const SubscriptionImportResult named =
        importText(Crypt1Link::forUrl(QStringLiteral("vless://u@h.example?type=tcp"), tag));
    ASSERT_EQ(named.profiles.size(), 1);
    EXPECT_EQ(named.profiles[0].name, tag);
}

TEST(SubscriptionImport, OutboundDefaults)
{
    Json out = outbound("a.example", "ID", Json(), nullptr);
    out["settings"]["vnext"][0].erase("port");
    out["settings"]["vnext"][0]["users"][0]["flow"] = "xtls-rprx-vision";
    Json tcp =
        outbound("b.example", "ID", Json::parse(R"({"security":"tls","tlsSettings":{"serverName":"t.example"},
        "tcpSettings":{"z":1,"a":{"b":[2]}}})"));
    Json xhttpTls = outbound("c.example", "ID",
                             Json::parse(R"({"network":"xhttp","security":"tls","xhttpSettings":{}})"));
    xhttpTls["settings"]["vnext"][0]["port"] = "2053";
    const SubscriptionImportResult result = importText(configText(Json::array({out, tcp, xhttpTls})));
    ASSERT_EQ(result.profiles.size(), 3);
    const VlessProfile& a = result.profiles[0];
    EXPECT_EQ(a.name, QStringLiteral("a.example"));
    EXPECT_EQ(a.port, 443);
    EXPECT_EQ(a.network, QStringLiteral("tcp"));
    EXPECT_EQ(a.security(), QStringLiteral("none"));
    EXPECT_EQ(a.serverName, QStringLiteral("a.example"));
    EXPECT_EQ(a.xhttpPath, QStringLiteral("/"));
    EXPECT_EQ(a.flow, QStringLiteral("xtls-rprx-vision"));
    const VlessProfile& b = result.profiles[1];
    EXPECT_EQ(b.serverName, QStringLiteral("t.example"));
    EXPECT_EQ(b.security(), QStringLiteral("tls"));
    EXPECT_EQ(JsonText::compact(b.tcpSettings), QByteArray(R"({"z":1,"a":{"b":[2]}})"));
    EXPECT_EQ(result.profiles[2].port, 2053);
    EXPECT_EQ(result.profiles[2].xhttpPath, QStringLiteral("/"));
}

// What providers' configurations carry beyond the basics lands in the record where the
// configuration uses it; "rawSettings", the core's newer name, wins over "tcpSettings".
TEST(SubscriptionImport, OutboundParametersOfRealProvidersAreCarried)
{
    const Json xhttp = outbound("a.example", "ID", Json::parse(R"({"network":"xhttp","security":"tls",
        "tlsSettings":{"serverName":"s.example","alpn":["h2","http/1.1"]},
        "xhttpSettings":{"path":"/p","host":"cdn.example","mode":"packet-up"}})"));
    Json raw = outbound("b.example", "ID", Json::parse(R"({"network":"raw","security":"reality",
        "realitySettings":{"spiderX":"/sp","shortId":""},"rawSettings":{"header":{"type":"none"}},
        "tcpSettings":{"ignored":1},"xhttpSettings":{"host":"not.used","mode":"stream-one"}})"));
    raw["streamSettings"]["realitySettings"]["publicKey"] = JsonText::fromQString(realityKey);
    const SubscriptionImportResult result = importText(configText(Json::array({xhttp, raw})));
    ASSERT_EQ(result.profiles.size(), 2);
    EXPECT_EQ(result.skipped, 0);
    const VlessProfile& a = result.profiles[0];
    EXPECT_EQ(a.xhttpHost, QStringLiteral("cdn.example"));
    EXPECT_EQ(a.xhttpMode, QStringLiteral("packet-up"));
    EXPECT_EQ(a.alpn, QStringLiteral("h2,http/1.1"));
    EXPECT_EQ(a.spiderX, QString());
    const VlessProfile& b = result.profiles[1];
    EXPECT_EQ(b.network, QStringLiteral("tcp"));
    EXPECT_EQ(b.spiderX, QStringLiteral("/sp"));
    EXPECT_EQ(b.shortId, QString());
    EXPECT_EQ(JsonText::compact(b.tcpSettings), QByteArray(R"({"header":{"type":"none"}})"));
    EXPECT_EQ(b.xhttpHost, QString());
    EXPECT_EQ(b.xhttpMode, QString());
}

// The port is read through its text form: a whole decimal number counts, anything else
// gives 443.
// A port is read through its text form; one the core cannot dial (outside 1 to 65535)
// leaves its server out, counted among the skipped.
TEST(SubscriptionImport, PortIsReadThroughItsTextForm)
{
    const std::pair<const char*, std::optional<qint64>> cases[] = {{"8443", 8443},
                                                                   {"\"2053\"", 2053},
                                                                   {"\"08443\"", 8443},
                                                                   {"65535", 65535},
                                                                   {"1", 1},
                                                                   {"0", std::nullopt},
                                                                   {"-1", std::nullopt},
                                                                   {"70000", std::nullopt},
                                                                   {"\"70000\"", std::nullopt},
                                                                   {"9223372036854775807", std::nullopt},
                                                                   {"18446744073709551615", 443},
                                                                   {"8443.0", 443},
                                                                   {"1e3", 443},
                                                                   {"true", 443},
                                                                   {"[8443]", 443},
                                                                   {"\"8443 \"", 443},
                                                                   {"{\"port\":8443}", 443}};
    const Json good = outbound("g.example", "ID-G", Json());
    for (const auto& [port, expected] : cases) {
        Json out = outbound("a.example", "ID", Json());
        out["settings"]["vnext"][0]["port"] = Json::parse(port);
        const SubscriptionImportResult result = importText(configText(Json::array({out, good})));
        ASSERT_EQ(result.profiles.size(), expected ? 2 : 1) << port;
        EXPECT_EQ(result.skipped, expected ? 0 : 1) << port;
        if (expected) {
            EXPECT_EQ(result.profiles[0].port, *expected) << port;
        }
    }
}

struct OutboundCase {
    const char* stream; // streamSettings, or "" for none
    const char* patch;  // JSON merge patch for the first vnext server ("" for none)
    qsizetype profiles;
    qint64 skipped;
};

class OutboundRules : public ::testing::TestWithParam<OutboundCase> {};

TEST_P(OutboundRules, KeepOrCount)
{
    const OutboundCase& c = GetParam();
    const QString stream =
        QString::fromUtf8(c.stream).replace(QStringLiteral("\"KEY\""), u'"' + realityKey + u'"');
    Json out = outbound("a.example", "ID", *c.stream ? Json::parse(stream.toStdString()) : Json());
    if (*c.patch)
        out["settings"]["vnext"][0].merge_patch(Json::parse(c.patch));
    // A second, good outbound keeps the import from failing when the first is refused.
    const Json good = outbound("g.example", "ID-G", Json());
    try {
        const SubscriptionImportResult result = importText(configText(Json::array({out, good})));
        EXPECT_EQ(result.profiles.size(), c.profiles + 1) << c.stream << c.patch;
        EXPECT_EQ(result.skipped, c.skipped) << c.stream << c.patch;
    } catch (const std::exception& error) {
        ADD_FAILURE() << errorText(error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutboundRules,
    ::testing::Values(
        OutboundCase{R"({"network":"xhttp"})", "", 0, 1},
        OutboundCase{R"({"network":"xhttp","security":"none"})", "", 0, 1},
        OutboundCase{R"({"network":"ws","security":"tls"})", "", 0, 1},
        OutboundCase{R"({"network":"tcp","security":"xtls"})", "", 0, 1},
        // REALITY needs a key the core takes; the short id may be missing or empty, not wrong.
        OutboundCase{R"({"security":"reality","realitySettings":{"shortId":"ab"}})", "", 0, 1},
        OutboundCase{R"({"security":"reality","realitySettings":{"publicKey":"P","shortId":"ab"}})", "", 0,
                     1},
        OutboundCase{R"({"network":"xhttp","security":"reality","realitySettings":{"publicKey":"KEY"}})", "",
                     1, 0},
        OutboundCase{R"({"security":"reality","realitySettings":{"publicKey":"KEY","shortId":""}})", "", 1,
                     0},
        OutboundCase{R"({"security":"reality","realitySettings":{"publicKey":"KEY","shortId":"S"}})", "", 0,
                     1},
        OutboundCase{R"({"security":"reality","realitySettings":{"publicKey":"KEY","spiderX":"x"}})", "", 0,
                     1},
        // The core takes a spiderX whose query it cannot decode, and a path of three slashes.
        OutboundCase{R"({"security":"reality","realitySettings":{"publicKey":"KEY","spiderX":"/q?%zz"}})", "",
                     1, 0},
        OutboundCase{R"({"security":"reality","realitySettings":{"publicKey":"KEY","spiderX":"///x"}})", "",
                     1, 0},
        OutboundCase{R"({"security":"reality","realitySettings":{"publicKey":"KEY","spiderX":"/%zz"}})", "",
                     0, 1},
        // REALITY over a transport a record cannot carry.
        OutboundCase{R"({"network":"grpc","security":"reality","realitySettings":{"publicKey":"KEY"}})", "",
                     0, 1},
        OutboundCase{R"({"network":"ws","security":"reality","realitySettings":{"publicKey":"KEY"}})", "", 0,
                     1},
        // User ids: up to 30 bytes are hashed, 32 to 36 must be a UUID, other lengths are refused.
        OutboundCase{"", R"({"users":[{"id":"123456789012345678901234567890"}]})", 1, 0},
        OutboundCase{"", R"({"users":[{"id":"1234567890123456789012345678901"}]})", 0, 1},
        OutboundCase{"", R"({"users":[{"id":"0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b"}]})", 1, 0},
        OutboundCase{"", R"({"users":[{"id":"0f5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b0"}]})", 0, 1},
        OutboundCase{"", R"({"users":[{"id":"zf5e7c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b"}]})", 0, 1},
        OutboundCase{"", R"({"users":[{"id":12345}]})", 1, 0},
        // Ports the core cannot dial.
        OutboundCase{"", R"({"port":70000})", 0, 1}, OutboundCase{"", R"({"port":0})", 0, 1},
        OutboundCase{"", R"({"port":65535})", 1, 0},
        // Other values the core refuses.
        OutboundCase{"", R"({"users":[{"id":"u","flow":"xtls-rprx-direct"}]})", 0, 1},
        OutboundCase{R"({"network":"xhttp","security":"tls","xhttpSettings":{"mode":"grpc"}})", "", 0, 1},
        // "raw" is TCP; a Vision flow over XHTTP is dropped, not refused.
        OutboundCase{R"({"network":"raw"})", "", 1, 0},
        OutboundCase{R"({"network":"xhttp","security":"tls"})",
                     R"({"users":[{"id":"u","flow":"xtls-rprx-vision"}]})", 1, 0},
        OutboundCase{"", R"({"address":""})", 0, 1}, OutboundCase{"", R"({"address":null})", 0, 1},
        OutboundCase{"", R"({"users":[{"id":""}]})", 0, 1},
        // Not counted at all: no users, or an empty list.
        OutboundCase{"", R"({"users":null})", 0, 0}, OutboundCase{"", R"({"users":[]})", 0, 0},
        OutboundCase{"", R"({"users":{"id":"x"}})", 0, 0},
        // Values of other types are read in their text form.
        OutboundCase{"", R"({"address":12345,"port":"x"})", 1, 0},
        OutboundCase{R"({"network":null,"security":null})", "", 1, 0},
        OutboundCase{R"("not an object")", "", 1, 0}));

TEST(SubscriptionImport, OutboundsThatAreNotVlessOrHaveNoServersAreIgnored)
{
    Json outbounds = Json::array({outbound("g.example", "ID", Json())});
    outbounds.push_back(
        Json::parse(R"({"protocol":"vmess","settings":{"vnext":[{"address":"x","users":[{"id":"y"}]}]}})"));
    outbounds.push_back(Json::parse(R"({"protocol":"vless","settings":{"vnext":{"address":"x"}}})"));
    outbounds.push_back(Json::parse(R"({"protocol":"vless","settings":"none"})"));
    outbounds.push_back(Json::parse(R"({"protocol":"vless","settings":{"vnext":[5, "x", null]}})"));
    outbounds.push_back(5);
    const SubscriptionImportResult result = importText(configText(outbounds));
    EXPECT_EQ(result.profiles.size(), 1);
    EXPECT_EQ(result.skipped, 0);
}

TEST(SubscriptionImport, UserThatIsNotAnObjectEndsTheWalkKeepingWhatCameBefore)
{
    Json broken = outbound("b.example", "ID", Json());
    broken["settings"]["vnext"][0]["users"] = Json::array({5});
    const Json outbounds = Json::array(
        {outbound("a.example", "ID-A", Json(), "A"), broken, outbound("c.example", "ID-C", Json(), "C")});
    const SubscriptionImportResult result = importText(configText(outbounds));
    EXPECT_EQ(names(result), QStringList{QStringLiteral("A")});
    EXPECT_EQ(result.skipped, 0);
}

TEST(SubscriptionImport, ArraysOfObjectsWithLinks)
{
    const QString text = QStringLiteral(R"([{"link":"%1"},{"uri":"%2","link":"%3"},[{"link":"%4"}],
        {"uri":"vless://bad@h?type=ws"},{"uri":"trojan://x"},{"uri":null,"link":"%5"},{"link":5},"vless://x"])")
                             .arg(vless(1), vless(2), vless(3), vless(4), vless(5));
    const SubscriptionImportResult result = importText(text);
    EXPECT_EQ(names(result), (QStringList{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n4"),
                                          QStringLiteral("n5")}));
    EXPECT_EQ(result.skipped, 1); // the refused vless link; trojan is not looked at
}

TEST(SubscriptionImport, JsonProfilesComeBeforeLinksAndDuplicatesAcrossThemCount)
{
    // A configuration that also carries the same server as a link member: one profile.
    Json config =
        Json::parse(configText(Json::array({outbound("a.example", "ID", Json(), "A")})).toStdString());
    config["uri"] = "vless://ID@a.example:8443?type=tcp#B";
    const SubscriptionImportResult result = importText(QString::fromUtf8(JsonText::compact(config)));
    // The link stores path "/" like the outbound and the host as server name: same key.
    EXPECT_EQ(names(result), QStringList{QStringLiteral("A")});
    EXPECT_EQ(result.skipped, 1);
}

TEST(SubscriptionImport, HugeNumbersDoNotBreakTheImport)
{
    Json out = outbound("a.example", "ID", Json());
    out["settings"]["vnext"][0]["port"] = Json::parse("99999999999999999999999");
    const SubscriptionImportResult result = importText(configText(Json::array({out})));
    ASSERT_EQ(result.profiles.size(), 1);
    EXPECT_EQ(result.profiles[0].port, 443);
    // A number beyond double range makes the body no JSON at all.
    expectRefusalStartingWith(QStringLiteral(R"({"outbounds":[{"protocol":"vless","port":1e400}]})"),
                              noSupportedProfile());
}

// --- nesting ---------------------------------------------------------------------------

QString nested(int depth, const QString& inner)
{
    return QString(depth, u'[') + inner + QString(depth, u']');
}

TEST(SubscriptionImport, DeepBracketsEndInTheNoProfileMessage)
{
    expectRefusalStartingWith(QString(2 * 1024 * 1024, u'['), noSupportedProfile());
    expectRefusalStartingWith(nested(1024 * 1024, {}), noSupportedProfile());
    expectRefusalStartingWith(QString(10485760, u'['), noSupportedProfile());
}

TEST(SubscriptionImport, NestingUpToTheBoundIsWalked)
{
    // The user object of a configuration sits eight levels below it.
    const QString config = configText(Json::array({outbound("a.example", "ID", Json(), "A")}));
    const SubscriptionImportResult result = importText(nested(SubscriptionBody::maxJsonDepth - 8, config));
    EXPECT_EQ(names(result), QStringList{QStringLiteral("A")});
    expectRefusalStartingWith(nested(SubscriptionBody::maxJsonDepth - 7, config), noSupportedProfile());
}

TEST(SubscriptionImport, ContentBelowTheBoundEndsTheWalkKeepingWhatCameBefore)
{
    const QString a = configText(Json::array({outbound("a.example", "ID", Json(), "A")}));
    const QString b = configText(Json::array({outbound("b.example", "ID", Json(), "B")}));
    const QString c = configText(Json::array({outbound("c.example", "ID", Json(), "C")}));
    const SubscriptionImportResult result =
        importText(u'[' + a + u',' + nested(SubscriptionBody::maxJsonDepth + 10, b) + u',' + c + u']');
    EXPECT_EQ(names(result), QStringList{QStringLiteral("A")});

    // The deep value sits in a member the walk reads as text.
    Json deepTag = outbound("d.example", "ID", Json());
    const QString text = configText(Json::array({deepTag}))
                             .replace(QStringLiteral("\"node\""),
                                      nested(2 * SubscriptionBody::maxJsonDepth, QStringLiteral("1")));
    expectRefusalStartingWith(text, noSupportedProfile());
}

// --- limits ----------------------------------------------------------------------------

QString paddedTo(qint64 bytes, const QString& head)
{
    // Two-byte letters, then single bytes to land exactly.
    QString text = head + QStringLiteral("\n#");
    const qint64 headBytes = text.toUtf8().size();
    const qint64 rest = bytes - headBytes;
    text += QString(rest / 2, QChar(0x0436)); // "ж", two bytes each
    text += QString(rest % 2, u'x');
    return text;
}

TEST(SubscriptionImport, TextOfTenMebibytesIsAcceptedOneByteMoreIsNot)
{
    const QString exact = paddedTo(10485760, vless(1));
    ASSERT_EQ(exact.toUtf8().size(), 10485760);
    const SubscriptionImportResult result = importText(exact);
    EXPECT_EQ(result.profiles.size(), 1);
    // Counted in UTF-8 bytes, not characters.
    ASSERT_LT(exact.size(), 10485760);
    expectRefusal(exact + u'x', overSizeLimit());
}

QString distinctList(int count, int repeats)
{
    QString text;
    for (int r = 0; r < repeats; ++r) {
        for (int i = 0; i < count; ++i)
            text += vless(i) + u'\n';
    }
    return text;
}

TEST(SubscriptionImport, FiveThousandDistinctServersAreAcceptedOneMoreIsNot)
{
    const SubscriptionImportResult result = importText(distinctList(5000, 2));
    EXPECT_EQ(result.profiles.size(), 5000);
    EXPECT_EQ(result.skipped, 5000);
    EXPECT_EQ(result.profiles.front().name, QStringLiteral("n0"));
    EXPECT_EQ(result.profiles.back().name, QStringLiteral("n4999"));
    expectRefusal(distinctList(5001, 1), tooManyProfiles());
}

// The same limit for the servers of an Xray configuration, whose repeats are dropped
// while the body is walked.
Json distinctOutbounds(int count, int repeats)
{
    Json outbounds = Json::array();
    for (int r = 0; r < repeats; ++r) {
        for (int i = 0; i < count; ++i)
            outbounds.push_back(
                outbound(QStringLiteral("node%1.example").arg(i), QStringLiteral("ID"), Json()));
    }
    return outbounds;
}

TEST(SubscriptionImport, FiveThousandDistinctOutboundsAreAcceptedOneMoreIsNot)
{
    const SubscriptionImportResult result = importText(configText(distinctOutbounds(5000, 2)));
    ASSERT_EQ(result.profiles.size(), 5000);
    EXPECT_EQ(result.skipped, 5000);
    EXPECT_EQ(result.profiles.front().server, QStringLiteral("node0.example"));
    EXPECT_EQ(result.profiles.back().server, QStringLiteral("node4999.example"));
    expectRefusal(configText(distinctOutbounds(5001, 1)), tooManyProfiles());
}

TEST(SubscriptionImport, DeduplicationIgnoresNameAndHostCase)
{
    const QString a = QStringLiteral("vless://u@Node.Example?type=tcp#first");
    const QString b = QStringLiteral("vless://u@node.example?type=tcp#second");
    const QString c = QStringLiteral("vless://u@node.example?type=tcp&fp=firefox#third");
    const SubscriptionImportResult result = importText(a + u'\n' + b + u'\n' + c);
    EXPECT_EQ(names(result), (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
    EXPECT_EQ(result.skipped, 1);
}

// --- nothing usable --------------------------------------------------------------------

class NothingSupported : public ::testing::TestWithParam<QByteArray> {};

// Control bytes, a byte that is no UTF-8 and a NUL inside: 18 bytes.
constexpr char kBinaryJunk[] = "\x01\x02\x03\xff binary \x00 junk";

TEST_P(NothingSupported, EndsInTheNoProfileMessage)
{
    expectRefusalStartingWith(QString::fromUtf8(GetParam()), noSupportedProfile());
}

INSTANTIATE_TEST_SUITE_P(
    Table, NothingSupported,
    ::testing::Values(QByteArray(""), QByteArray("   \n\t"), QByteArray("hello world"),
                      QByteArray("vmess://a\ntrojan://b\nss://c"),
                      QByteArray("# addresses\nhttps://a.example/s\nhttps://b.example/s"),
                      QByteArray(kBinaryJunk, sizeof kBinaryJunk - 1), QByteArray("{\"a\":1}"),
                      QByteArray("[1,2,3]"), QByteArray("\"vless://x\""), QByteArray("////"),
                      QByteArray("AAAA"), QByteArray("/w=="), QByteArray("ftp://files.example/list")));

TEST(SubscriptionImport, LinksWithoutAnySupportedProfile)
{
    expectRefusal(
        QStringLiteral("vless://a@h?type=ws\nvless://b@h?type=tcp&security=xtls\nvless://c@h:99999\n# end"),
        linksButNoProfile() +
            QStringLiteral(
                " Прочитано строк: 4, ссылок VLESS среди них: 3; ни одна не подошла. Первая ссылка "
                "отклонена так: ") +
            unsupportedVless());
}

// A long paste that holds no server says how much it read, after the refusal itself.
TEST(SubscriptionImport, HugePasteWithoutAServerSaysHowManyLinesItRead)
{
    QString broken;
    QString words;
    for (int i = 0; i < 27000; ++i) {
        broken += QStringLiteral("vless://id-%1@node%1.example?type=tcp&security=reality&pbk=bad\n").arg(i);
        words += QStringLiteral("строка %1 без сервера\n").arg(i);
    }
    expectRefusal(broken,
                  linksButNoProfile() +
                      QStringLiteral(" Прочитано строк: 27000, ссылок VLESS среди них: 27000; ни одна не "
                                     "подошла. Первая ссылка отклонена так: Public Key (pbk) для VLESS "
                                     "Reality должен быть ключом из 43 символов base64url."));
    expectRefusal(words,
                  noSupportedProfile() +
                      QStringLiteral(" Прочитано строк: 27000; поддерживаемых серверов среди них нет."));
    // Nothing is said of lines when there were none, and a configuration tells its refused servers.
    expectRefusal(QStringLiteral("  "), noSupportedProfile());
    Json bad = outbound("a.example", "ID",
                        Json::parse(R"({"security":"reality","realitySettings":{"publicKey":"P"}})"));
    expectRefusal(configText(Json::array({bad, bad})),
                  noSupportedProfile() + QStringLiteral(" Серверов в JSON-конфигурации отклонено: 2."));
}

// A NUL after a JSON body is trailing text like any other: the body is no JSON.
TEST(SubscriptionImport, NulAfterAJsonBodyMakesItNoJson)
{
    const QString body = QStringLiteral(R"({"uri":"%1"})").arg(vless(1));
    ASSERT_EQ(importText(body).profiles.size(), 1);
    expectRefusalStartingWith(body + QChar(0) + QStringLiteral("junk"), noSupportedProfile());
    expectRefusalStartingWith(body + QChar(0), noSupportedProfile());
}

// --- encrypted links -------------------------------------------------------------------

TEST(SubscriptionImport, Crypt1NameRenamesASingleUnnamedProfile)
{
    const QString unnamed = QStringLiteral("vless://u@h.example?type=tcp");
    const SubscriptionImportResult renamed =
        importText(Crypt1Link::forUrl(unnamed, QStringLiteral("Группа")));
    ASSERT_EQ(renamed.profiles.size(), 1);
    EXPECT_EQ(renamed.profiles[0].name, QStringLiteral("Группа"));
    EXPECT_TRUE(renamed.profiles[0].source.isEmpty());

    const SubscriptionImportResult kept =
        importText(Crypt1Link::forUrl(unnamed + QStringLiteral("#Свой"), QStringLiteral("Группа")));
    EXPECT_EQ(kept.profiles[0].name, QStringLiteral("Свой"));

    const SubscriptionImportResult noName = importText(Crypt1Link::forUrl(unnamed));
    EXPECT_EQ(noName.profiles[0].name, QStringLiteral("Основной канал"));

    const QString two = QStringLiteral("vless://u@a?type=tcp\nvless://u@b?type=tcp");
    const SubscriptionImportResult many = importText(Crypt1Link::forUrl(two, QStringLiteral("Группа")));
    EXPECT_EQ(names(many), (QStringList{QStringLiteral("Основной канал"), QStringLiteral("Основной канал")}));
    EXPECT_EQ(many.profiles[0].source, pasted);
}

TEST(SubscriptionImport, Crypt1CanWrapAnotherEncryptedLink)
{
    const QString inner =
        Crypt1Link::forUrl(QStringLiteral("vless://u@h?type=tcp"), QStringLiteral("Внутри"));
    const SubscriptionImportResult result = importText(Crypt1Link::forUrl(inner, QStringLiteral("Снаружи")));
    EXPECT_EQ(names(result), QStringList{QStringLiteral("Внутри")});
}

TEST(SubscriptionImport, Crypt1FormatErrorsPassUnchanged)
{
    expectRefusal(Crypt1Link::forUrl(QStringLiteral("vless://u@h?type=ws")), unsupportedVless());
    expectRefusal(Crypt1Link::forUrl(QStringLiteral("kwoz://crypt4/x")), kwozRefused());
    expectRefusal(Crypt1Link::fromSealed(QByteArray(28, 'x')), crypt1Size());
    expectRefusal(Crypt1Link::make(R"({"v":2,"url":"u"})"), crypt1Data());
    expectRefusal(Crypt1Link::forUrl(QStringLiteral("nothing here")),
                  noSupportedProfile() +
                      QStringLiteral(" Прочитано строк: 1; поддерживаемых серверов среди них нет."));
}

TEST(SubscriptionImport, Crypt1OtherErrorsAreWrappedWithTheirText)
{
    QByteArray sealed = Crypt1Link::seal(R"({"v":1,"url":"vless://u@h?type=tcp"})");
    sealed[20] = static_cast<char>(sealed[20] ^ 0x10);
    const QString wrapped[] = {Crypt1Link::fromSealed(sealed), Crypt1Link::make(R"([1])"),
                               Crypt1Link::make(R"({"v":1,"url":"u","n":7})"),
                               Crypt1Link::forUrl(QStringLiteral("vless://u@h:99999?type=tcp"))};
    for (const QString& link : wrapped) {
        try {
            importText(link);
            ADD_FAILURE() << "imported " << link;
        } catch (const FormatError& error) {
            EXPECT_TRUE(error.message().startsWith(crypt1Failed())) << error.message();
            EXPECT_GT(error.message().size(), crypt1Failed().size() + 5) << error.message();
        }
    }
}

} // namespace
