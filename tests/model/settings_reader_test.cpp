/*
 * Holds the one-pass settings reader to the tree reader of settings_agreement.h over a table of
 * awkward documents. It then checks directly that the reader refuses non-objects and keeps U+FEFF
 * inside strings. Each table row runs both readers on the same bytes. A refusal from the one-pass
 * reader counts as the defaults, which is what the tree path gives for anything that is not a JSON
 * object. So the two readers must agree on the settings, the selected group and every server's
 * dedupe key.
 */
#include "model/settings_reader.h"
#include "settings_agreement.h"

#include <gtest/gtest.h>

namespace {

// One table row. The name becomes the test's name through the lambda at the end of the
// instantiation, so it must be unique and made only of letters, digits and underscores.
struct Document {
    const char* name;
    QByteArray bytes;
};

class SettingsReaderAgreement : public ::testing::TestWithParam<Document> {};

TEST_P(SettingsReaderAgreement, MatchesTheTreeReader)
{
    const QByteArray& bytes = GetParam().bytes;
    const AppSettings expected = settingsThroughTheTree(bytes);
    // read gives nullopt when it refuses the bytes. Mapping that to AppSettings{} matches
    // settingsThroughTheTree, which returns the defaults for anything that is not a JSON object,
    // so a refusal on both sides counts as agreement.
    const AppSettings actual = SettingsReader::read(bytes).value_or(AppSettings{});
    // These are the same checks as settingsDifference, split into separate expectations so a
    // failure reports every part that differs rather than only the first.
    EXPECT_EQ(actual.toJson(), expected.toJson());
    EXPECT_EQ(actual.selectedSubscriptionId, expected.selectedSubscriptionId);
    // ASSERT, not EXPECT: with unequal sizes the loop below would index past the end of the
    // shorter list.
    ASSERT_EQ(actual.profiles.size(), expected.profiles.size());
    // The index streamed into the message tells which server's key differs.
    for (qsizetype i = 0; i < actual.profiles.size(); ++i)
        EXPECT_EQ(actual.profiles[i].dedupeKey(), expected.profiles[i].dedupeKey()) << i;
}

// Gives depth nested empty arrays, 2 * depth bytes with no whitespace; nested(3) is "[[[]]]".
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsReaderAgreement,
    ::testing::Values(
        Document{"Empty", ""}, Document{"EmptyObject", "{}"},
        Document{"TopLevelArray", R"([{"profiles": []}])"}, Document{"TopLevelString", R"("text")"},
        Document{"Truncated", R"({"profiles": [{"server": "a"}, {"serv)"},
        Document{"InvalidUtf8", "{\"xray_path\": \"\xc3\x28\"}"},
        Document{"ProfilesEmpty", R"({"profiles": []})"},
        Document{"ProfilesNull", R"({"profiles": null, "accent_index": 2})"},
        Document{"ProfilesObject", R"({"profiles": {"server": "a"}, "xray_path": "x"})"},
        Document{"NonObjectElements",
                 R"({"profiles": [1, "x", null, [ {"server": "in array"} ], {"server": "a"}]})"},
        Document{"DuplicateProfiles",
                 R"({"profiles": [{"server": "a"}], "profiles": [{"server": "b"}, {"server": "c"}]})"},
        Document{"ProfilesThenScalar", R"({"profiles": [{"server": "a"}], "profiles": 5})"},
        Document{"DuplicateMembers",
                 R"({"accent_index": 1, "profiles": [{"server": "a", "server": "b", "tcp_settings": {"x": 1},
                     "tcp_settings": {"y": [1, {"z": 2}], "x": 3}}], "accent_index": "4"})"},
        Document{"EverythingSet",
                 R"({"xray_path": "C:\\xray.exe", "profiles": [{"name": "Узел", "server": "h", "port": "8443",
                     "uuid": "u", "security": "tls", "tcp_settings": {"header": {"type": "http",
                     "request": {"path": ["/"], "headers": {"Host": ["a,b"]}}}}, "subscription_id": "old"},
                     {"server": "h2", "reality_enabled": false, "sniff_enabled": false, "port": 1.5}],
                     "active_profile_index": 1, "direct_domains": ["a.com", 5, null, {"x": 1}],
                     "accent_index": 3, "selected_subscription_id": "old"})"},
        Document{"ProfileMembersOfEveryShape",
                 R"({"profiles": [{"name": {"a": [1, {"b": null}]}, "server": ["x", 2], "uuid": "u",
                     "unknown": {"server": "inner", "tcp_settings": {"y": 1}}, "extra": [[{"uuid": "v"}]],
                     "flow": null, "port": "8443", "tcp_settings": 5, "security": {"tls": true},
                     "local_mixed_port": 1, "subscription_id": "old", "subscription_group_id": null},
                    {"server": "a", "server": null, "uuid": {"x": 1}, "uuid": "u2",
                     "tcp_settings": {"a": 1}, "tcp_settings": {"b": [2]}, "sniff_enabled": "false",
                     "tls_enabled": false, "reality_enabled": 0}]})"},
        Document{"WrongTypesEverywhere",
                 R"({"xray_path": 7, "profiles": [{"port": 99999999999999999999}, {"port": 1e30}],
                     "active_profile_index": {}, "direct_domains": "a", "accent_index": [],
                     "selected_subscription_id": false})"},
        Document{"DeepInsideAProfile", R"({"profiles": [{"server": "a", "tcp_settings": )" + nested(600) +
                                           R"(}, {"server": "b", "tcp_settings": {"x": )" + nested(600) +
                                           "}}]}"},
        Document{"DeepAtTheBound",
                 R"({"profiles": [{"server": "a", "tcp_settings": {"x": )" + nested(509) + "}}]}"},
        Document{"DeepBeyondTheBound",
                 R"({"profiles": [{"server": "a", "tcp_settings": {"x": 1, "x": )" + nested(510) + "}}]}"},
        Document{"DeepOutsideProfiles", R"({"direct_domains": [)" + nested(700) + R"(, "kept.com"]})"},
        Document{"DeeperThanAnyParserBound",
                 R"({"profiles": [{"server": "a", "tcp_settings": {"x": )" + nested(3000) + "}}]}"},
        // Tokens that JSON parsers are known to read differently.
        Document{"NumbersWithinSixtyFourBits",
                 R"({"accent_index": -0, "active_profile_index": 18446744073709551615, "profiles": [
                     {"server": "a", "port": 8443.0, "tcp_settings": {"a": -0, "b": -0.0, "c": 5e-324,
                      "d": -1e-400, "e": 9223372036854775807, "f": -9223372036854775808, "g": 0.1,
                      "h": 1E2, "i": 1.7976931348623157e308}}]})"},
        Document{"NumbersBeyondSixtyFourBits",
                 R"({"profiles": [{"server": "a", "port": 18446744073709551616, "tcp_settings": {
                     "c": 1e400, "f": -9223372036854775809, "i": 123456789012345678901234567890}}]})"},
        Document{"ByteOrderMark", "\xEF\xBB\xBF{\"xray_path\": \"x\"}"},
        Document{"TwoByteOrderMarks", "\xEF\xBB\xBF\xEF\xBB\xBF{\"xray_path\": \"x\"}"},
        Document{"Escapes",
                 R"({"profiles": [{"server": "a\u0000b", "name": "\ud83d\ude00 \u00e9\/\t", "uuid": "u"}]})"},
        Document{"LoneSurrogate", R"({"xray_path": "\ud800"})"},
        Document{"LoneLowSurrogate", R"({"xray_path": "\udc00x"})"},
        Document{"RawControlCharacter", "{\"xray_path\": \"a\tb\"}"},
        Document{"TrailingText", R"({"xray_path": "x"} {})"},
        Document{"TrailingComma", R"({"profiles": [{"server": "a"},]})"},
        Document{
            "WindowPlaced",
            R"({"profiles": [{"server": "a"}], "window": {"x": -5, "y": "7", "width": 800, "height": 600}})"},
        Document{"WindowOfOddShape", R"({"window": {"x": {"y": 1}, "width": [800], "height": null}})"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The table cannot tell a refusal from reading {}, since both end as the defaults, so this test
// calls read directly. A top-level array and an unclosed object give nullopt; the empty object
// gives a value.
TEST(SettingsReader, RefusesWhatIsNotAnObject)
{
    EXPECT_FALSE(SettingsReader::read("[]").has_value());
    EXPECT_FALSE(SettingsReader::read("{").has_value());
    EXPECT_TRUE(SettingsReader::read("{}").has_value());
}

} // namespace

namespace {

// A text that begins with U+FEFF keeps it: inside a JSON string it is a character like
// any other, not a signature to drop.
TEST(SettingsReader, TextsBeginningWithAByteOrderMarkReadBackWhole)
{
    // U+FEFF, whose UTF-8 form is the same three bytes as a byte-order mark.
    const QString mark(QChar(0xFEFF));
    AppSettings written;
    written.xrayPath = mark + QStringLiteral("C:\\xray.exe");
    // The mark sits at the start, doubled, at the end and as the whole value, so every position is
    // covered. None of these strings begins the document, since each follows an opening quote.
    written.profiles = {VlessProfile{.name = mark + QStringLiteral("Узел"),
                                     .server = mark + mark + QStringLiteral("srv.example"),
                                     .uuid = QStringLiteral("id") + mark,
                                     .subscriptionGroupId = mark}};
    written.directDomains = {mark + QStringLiteral("example.org"), mark};
    written.selectSubscription(mark);

    // Both written forms, indented and compact, must read back. In each of them the mark appears
    // only inside a quoted string.
    for (const QByteArray& text : {written.toIndentedJson(), JsonText::compact(written.toJson())}) {
        const std::optional<AppSettings> read = SettingsReader::read(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->xrayPath, written.xrayPath);
        ASSERT_EQ(read->profiles.size(), 1);
        EXPECT_EQ(read->profiles[0].name, written.profiles[0].name);
        EXPECT_EQ(read->profiles[0].server, written.profiles[0].server);
        EXPECT_EQ(read->profiles[0].uuid, written.profiles[0].uuid);
        EXPECT_EQ(read->profiles[0].subscriptionGroupId, mark);
        EXPECT_EQ(read->directDomains, written.directDomains);
        EXPECT_EQ(read->selectedSubscriptionId, mark);
    }
    // The tree reader takes the same texts.
    const VlessProfile back = VlessProfile::fromJson(written.profiles[0].toJson());
    EXPECT_EQ(back.name, written.profiles[0].name);
    // textOf turns those three UTF-8 bytes into the single character U+FEFF rather than dropping
    // them.
    EXPECT_EQ(JsonText::textOf(Json("\xEF\xBB\xBF")), mark);
}

} // namespace
