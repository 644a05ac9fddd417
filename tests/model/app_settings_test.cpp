/*
 * Exercises AppSettings, the settings record read from and written to JSON: defaults, lenient
 * reading of malformed members, subscription groups and which one is active, clamping and repair
 * of the active profile, the remembered good node, window geometry and the desktop switches.
 * Reading goes through fromJson on a tree from Json::parse and writing through toJson, whose
 * member order the tests fix exactly. toIndentedJson writes text straight from the records and
 * must give the same bytes as JsonText::indented of the toJson tree. The inGroup and servers
 * helpers let group selection be compared as ordered lists of server strings.
 */
#include "model/app_settings.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Only server, group and source vary; uuid is a fixed non-empty value and every other field keeps
// its default.
VlessProfile inGroup(const QString& server, const QString& group, const QString& source = {})
{
    return VlessProfile{
        .server = server, .uuid = QStringLiteral("u"), .source = source, .subscriptionGroupId = group};
}

// Keeps list order, so comparisons check both which profiles a group holds and their sequence.
QStringList servers(const QList<VlessProfile>& profiles)
{
    QStringList result;
    for (const VlessProfile& p : profiles)
        result.append(p.server);
    return result;
}

// A fresh object holds one profile with an empty group; the empty active id still selects that
// profile and is written as an empty string.
TEST(AppSettingsDefaults, OneDefaultProfileWithEmptyGroup)
{
    AppSettings settings;
    ASSERT_EQ(settings.profiles.size(), 1);
    EXPECT_TRUE(settings.profiles[0].subscriptionGroupId.isEmpty());
    EXPECT_EQ(settings.activeSubscriptionId(), QString());
    EXPECT_EQ(settings.selectedProfiles().size(), 1);
    EXPECT_EQ(settings.toJson()["selected_subscription_id"], "");
}

TEST(AppSettingsDefaults, WrittenAndReadBackFormsLegacyGroup)
{
    // Reading turns the ungrouped profile into group "legacy-import" while the stored selection
    // stays empty, so the active id is derived from the profiles; the label takes the first six
    // characters of that id, "legacy".
    AppSettings back = AppSettings::fromJson(AppSettings{}.toJson());
    ASSERT_EQ(back.profiles.size(), 1);
    EXPECT_EQ(back.profiles[0].subscriptionGroupId, QStringLiteral("legacy-import"));
    EXPECT_EQ(back.selectedSubscriptionId, QString());
    EXPECT_EQ(back.activeSubscriptionId(), QStringLiteral("legacy-import"));
    EXPECT_EQ(activeGroupLabel(back), QStringLiteral("Ключ · legacy"));
}

// One file shape per row: the JSON text, the expected profile count, active group id, both indices
// and the direct domains; name becomes the generated test's name.
struct ReadCase {
    const char* name;
    const char* json;
    int profileCount;
    const char* activeGroup;
    qint64 activeIndex;
    qint64 accentIndex;
    QStringList domains;
};

class AppSettingsReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AppSettingsReading, FollowsTheLenientRules)
{
    const ReadCase& c = GetParam();
    // Each row is parsed and read through fromJson, then every expectation of the row is compared
    // with the result.
    const AppSettings s = AppSettings::fromJson(Json::parse(c.json));
    EXPECT_EQ(s.profiles.size(), c.profileCount);
    EXPECT_EQ(s.activeSubscriptionId(), QString::fromUtf8(c.activeGroup));
    EXPECT_EQ(s.activeProfileIndex, c.activeIndex);
    EXPECT_EQ(s.accentIndex, c.accentIndex);
    EXPECT_EQ(s.directDomains, c.domains);
}

// A missing or non-array profiles member gives the default profile, which reads as legacy-import;
// an empty array stays empty with no active id; non-object entries are dropped. Indices accept
// numeric text, "2" giving 2, but other text or a fraction gives 0. Domains keep each element's
// text form. A chosen group no profile has, Z, gives way to B, the last group.
INSTANTIATE_TEST_SUITE_P(
    Table, AppSettingsReading,
    ::testing::Values(
        ReadCase{"ProfilesMissing", R"({})", 1, "legacy-import", 0, 0, {}},
        ReadCase{"ProfilesNotArray", R"({"profiles": {"a": 1}})", 1, "legacy-import", 0, 0, {}},
        ReadCase{"ProfilesEmpty", R"({"profiles": []})", 0, "", 0, 0, {}},
        ReadCase{"NonObjectsDropped",
                 R"({"profiles": [1, "x", null, {"server": "a"}]})",
                 1,
                 "legacy-import",
                 0,
                 0,
                 {}},
        ReadCase{"IndexAsText",
                 R"({"active_profile_index": "2", "accent_index": "3"})",
                 1,
                 "legacy-import",
                 2,
                 3,
                 {}},
        ReadCase{"IndexNotNumber",
                 R"({"active_profile_index": "b", "accent_index": 1.5})",
                 1,
                 "legacy-import",
                 0,
                 0,
                 {}},
        ReadCase{"DomainsTextForm",
                 R"({"direct_domains": ["a.com", 5, true]})",
                 1,
                 "legacy-import",
                 0,
                 0,
                 {QStringLiteral("a.com"), QStringLiteral("5"), QStringLiteral("true")}},
        ReadCase{"DomainsNotArray", R"({"direct_domains": "a.com"})", 1, "legacy-import", 0, 0, {}},
        ReadCase{"ChosenGroupMissing",
                 R"({"profiles": [{"subscription_group_id": "A"}, {"subscription_group_id": "B"}],
                     "selected_subscription_id": "Z"})",
                 2,
                 "B",
                 0,
                 0,
                 {}},
        ReadCase{"ChosenGroupPresent",
                 R"({"profiles": [{"subscription_group_id": "A"}, {"subscription_group_id": "B"}],
                     "selected_subscription_id": "A"})",
                 2,
                 "A",
                 0,
                 0,
                 {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AppSettingsGroups, TwoGroupsNoneChosen)
{
    AppSettings s;
    s.profiles = {inGroup("1", "A"), inGroup("2", "A"), inGroup("3", "A"), inGroup("4", "B"),
                  inGroup("5", "B")};
    // With nothing chosen the active group is B, the one that comes last, even though A holds more
    // profiles.
    EXPECT_EQ(s.activeSubscriptionId(), QStringLiteral("B"));
    EXPECT_EQ(servers(s.selectedProfiles()), (QStringList{"4", "5"}));
    // subscriptionGroups gives the first profile of each group in order of first appearance:
    // server 1 for A, server 4 for B.
    EXPECT_EQ(servers(s.subscriptionGroups()), (QStringList{"1", "4"}));
    s.selectSubscription(QStringLiteral("A"));
    EXPECT_EQ(servers(s.selectedProfiles()), (QStringList{"1", "2", "3"}));
}

TEST(AppSettingsGroups, GroupsSkipEmptyIds)
{
    AppSettings s;
    s.profiles = {inGroup("1", ""), inGroup("2", "A"), inGroup("3", "")};
    // An empty group id belongs to no group, so only the profile of group A stands for a group.
    EXPECT_EQ(servers(s.subscriptionGroups()), (QStringList{"2"}));
}

// Reading the active profile clamps the index for the lookup only; the repair at load
// stores the clamped index.
TEST(AppSettingsProfile, ReadClampsForTheLookupAndTheRepairStoresIndex)
{
    AppSettings s;
    // The index counts within the active group G, not the whole list: 7 clamps to G's last member,
    // server "3" at index 2, and -4 clamps to 0, server "1". profile() only reads;
    // ensureActiveProfile stores the clamped value.
    s.profiles = {inGroup("x", "other"), inGroup("1", "G"), inGroup("2", "G"), inGroup("3", "G")};
    s.activeProfileIndex = 7;
    EXPECT_EQ(s.profile().server, QStringLiteral("3"));
    EXPECT_EQ(s.activeProfileIndex, 7);
    s.ensureActiveProfile();
    EXPECT_EQ(s.activeProfileIndex, 2);
    s.activeProfileIndex = -4;
    EXPECT_EQ(s.profile().server, QStringLiteral("1"));
    EXPECT_EQ(s.activeProfileIndex, -4);
    s.ensureActiveProfile();
    EXPECT_EQ(s.activeProfileIndex, 0);
}

TEST(AppSettingsProfile, EmptyListReadsADefaultAndTheRepairAppendsItWithoutTouchingIndex)
{
    // With no profiles, profile() returns a default named profile without storing it.
    AppSettings s = AppSettings::fromJson(Json::parse(R"({"profiles": [], "active_profile_index": 5})"));
    EXPECT_EQ(s.profile().name, QStringLiteral("Основной профиль"));
    EXPECT_TRUE(s.profiles.isEmpty());
    // The repair appends that default with an empty group and leaves the out-of-range index 5
    // untouched.
    s.ensureActiveProfile();
    ASSERT_EQ(s.profiles.size(), 1);
    const VlessProfile& p = s.profile();
    // Comparing addresses shows profile() now returns the stored element itself rather than a
    // separate default.
    EXPECT_EQ(&p, &s.profiles.first());
    EXPECT_TRUE(p.subscriptionGroupId.isEmpty());
    EXPECT_EQ(p.name, QStringLiteral("Основной профиль"));
    EXPECT_EQ(s.activeProfileIndex, 5);
}

TEST(AppSettingsSave, WritesDerivedGroupNotStoredField)
{
    // toJson writes the group that is actually active, A, because the chosen id "gone" matches no
    // profile; the stored field keeps the chosen value.
    AppSettings s;
    s.profiles = {inGroup("1", "A")};
    s.selectSubscription(QStringLiteral("gone"));
    EXPECT_EQ(s.toJson()["selected_subscription_id"], "A");
    EXPECT_EQ(s.selectedSubscriptionId, QStringLiteral("gone"));
}

// The good node is remembered by its server identity: a new import of the same server
// (another group, another name) or another order of the list does not lose it.
TEST(AppSettingsGoodNode, RememberedByIdentityWrittenAndReadLeniently)
{
    AppSettings settings;
    settings.profiles = {inGroup(QStringLiteral("a.example"), QStringLiteral("g")),
                         inGroup(QStringLiteral("b.example"), QStringLiteral("g"))};
    // rememberGoodNode stores the profile's dedupeKey. The re-import differs in letter case of the
    // host, in group and in name, yet gives the same key, while the other server's key differs.
    settings.rememberGoodNode(settings.profiles[1]);
    VlessProfile reimported = inGroup(QStringLiteral("B.example"), QStringLiteral("h"));
    reimported.name = QStringLiteral("Другое имя");
    EXPECT_EQ(settings.goodNodeKey, reimported.dedupeKey());
    EXPECT_NE(settings.goodNodeKey, settings.profiles[0].dedupeKey());

    const Json written = settings.toJson();
    std::vector<std::string> keys;
    for (const auto& item : written.items())
        keys.push_back(item.key());
    // Members are written in this fixed order, with good_node last while window and switches are
    // unset.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"xray_path", "profiles", "active_profile_index", "direct_domains",
                                        "accent_index", "selected_subscription_id", "good_node"}));
    // The key is written as its JSON text and read back unchanged.
    EXPECT_EQ(written["good_node"], JsonText::fromQString(settings.goodNodeKey));
    EXPECT_EQ(AppSettings::fromJson(written).goodNodeKey, settings.goodNodeKey);

    // Older files have none; other values are read in their text form.
    EXPECT_EQ(AppSettings::fromJson(Json::parse(R"({"profiles": []})")).goodNodeKey, QString());
    EXPECT_EQ(AppSettings::fromJson(Json::parse(R"({"good_node": null})")).goodNodeKey, QString());
    EXPECT_EQ(AppSettings::fromJson(Json::parse(R"({"good_node": 5})")).goodNodeKey, QStringLiteral("5"));
}

TEST(GroupLabel, SourceOrKeyPrefix)
{
    AppSettings s;
    s.profiles = {inGroup("1", "AbCdEfGh")};
    // Without a source the label is the marker followed by at most six characters of the group id:
    // AbCdEfGh shows AbCdEf, Ab shows whole.
    EXPECT_EQ(activeGroupLabel(s), QStringLiteral("Ключ · AbCdEf"));
    s.profiles = {inGroup("1", "Ab")};
    EXPECT_EQ(activeGroupLabel(s), QStringLiteral("Ключ · Ab"));
    s.profiles = {inGroup("1", "AbCdEfGh", QStringLiteral("https://host"))};
    // A source replaces the key form of the label entirely.
    EXPECT_EQ(activeGroupLabel(s), QStringLiteral("https://host"));
}

TEST(GroupLabel, NoProfilesReadsTheDefaultWithoutAppendingIt)
{
    AppSettings s;
    s.profiles.clear();
    // With no profiles the label comes from the default profile's empty group, leaving only the
    // marker, and reading it does not add that default to the list.
    EXPECT_EQ(activeGroupLabel(s), QStringLiteral("Ключ · "));
    EXPECT_TRUE(s.profiles.isEmpty());
}

TEST(NewSubscriptionId, TwentyTwoUrlSafeCharactersAndFresh)
{
    // Each id must be exactly 22 characters from the URL-safe Base64 alphabet.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{22}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = newSubscriptionId();
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // 200 calls must give 200 distinct ids, which the set size shows.
    EXPECT_EQ(seen.size(), 200);
}

} // namespace

namespace {

// settings.json is written straight from the records; its bytes must be exactly those
// of the settings object written as a tree.
TEST(AppSettingsSave, TextWrittenFromTheRecordsIsTheTreeWritten)
{
    // The text mixes quotes, a backslash, a tab and newline, control characters, 0x7F, 0xFEFF, a
    // surrogate pair and unpaired high and low surrogates, so the direct writer's escaping must
    // match the tree writer's for each.
    const QString awkward = QStringLiteral("Узел \"1\" \\ \t\n") + QChar(0x01) + QChar(0x7F) + QChar(0xFEFF) +
                            QChar(0xD83D) + QChar(0xDE80) + QStringLiteral(" ") + QChar(0xD800) +
                            QStringLiteral(" / ") + QChar(0xDC00);
    AppSettings settings;
    settings.xrayPath = QStringLiteral("C:\\xray\\xray.exe");
    // Extreme values as well: the smallest 64-bit port, written as -9223372036854775807 - 1
    // because the positive literal does not fit, a tcpSettings tree with empty object and array, a
    // fraction, a negative, 18446744073709551615 (the largest unsigned 64-bit value), null and
    // true, and three flags off.
    settings.profiles = {VlessProfile{}, VlessProfile{.name = awkward,
                                                      .server = QStringLiteral("srv.example"),
                                                      .port = -9223372036854775807LL - 1,
                                                      .uuid = awkward,
                                                      .tcpSettings = Json::parse(
                                                          R"({"header":{"type":"http","request":{"path":["/"],
                         "headers":{"Host":["a","б"]}},"empty":{},"list":[],"n":[1.5,-2,18446744073709551615,null,true]}})"),
                                                      .realityEnabled = false,
                                                      .tlsEnabled = false,
                                                      .sniffEnabled = false,
                                                      .source = QStringLiteral("https://sub.example:8443"),
                                                      .subscriptionGroupId = QStringLiteral("grp")}};
    settings.activeProfileIndex = 7;
    settings.accentIndex = -3;
    settings.rememberGoodNode(settings.profiles[1]);
    // Compared for the filled settings, the defaults and an empty profile list; then again once
    // direct domains and then window geometry are set, since each changes the written members.
    for (const AppSettings& s : {settings, AppSettings{}, AppSettings{.profiles = {}}}) {
        EXPECT_EQ(s.toIndentedJson(), JsonText::indented(s.toJson()));
    }
    settings.directDomains = {QStringLiteral("example.org"), QString(), awkward};
    EXPECT_EQ(settings.toIndentedJson(), JsonText::indented(settings.toJson()));
    settings.windowGeometry = QRect(-1280, 40, 900, 640);
    EXPECT_EQ(settings.toIndentedJson(), JsonText::indented(settings.toJson()));
}

// The window's place and size: a member after the six every reader knows and the good
// node, written only once the window has been placed, read as leniently as the rest.
TEST(AppSettingsWindow, FollowsTheSixMembersAndReadsBack)
{
    AppSettings settings;
    // The window member is absent until windowGeometry is set.
    EXPECT_FALSE(settings.toJson().contains("window"));
    settings.windowGeometry = QRect(120, -8, 800, 600);
    const Json written = settings.toJson();
    std::vector<std::string> keys;
    for (const auto& member : written.items())
        keys.push_back(member.key());
    // window follows good_node, after the six members every reader knows.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"xray_path", "profiles", "active_profile_index", "direct_domains",
                                        "accent_index", "selected_subscription_id", "good_node", "window"}));
    // The exact dump text shows the rectangle written as x, y, width and height in that order.
    EXPECT_EQ(written["window"].dump(), R"({"x":120,"y":-8,"width":800,"height":600})");
    EXPECT_EQ(AppSettings::fromJson(written).windowGeometry, QRect(120, -8, 800, 600));
}

// The desktop switches: each written only while on, after every other member, and read
// back; an older file without them, or with a value that is not true, leaves them off.
TEST(AppSettingsSwitches, WrittenOnlyWhileOnAndReadBack)
{
    AppSettings settings;
    // With every switch off, none of the four keys appears anywhere in the written text.
    const QByteArray allOff = settings.toIndentedJson();
    for (const char* key : {"close_to_tray", "connect_at_start", "russian_sites_direct", "tray_hint_shown"})
        EXPECT_FALSE(allOff.contains(key)) << key;

    settings.connectAtStart = true;
    settings.russianSitesDirect = true;
    const Json written = settings.toJson();
    std::vector<std::string> keys;
    for (const auto& member : written.items())
        keys.push_back(member.key());
    // Turning two switches on adds exactly those two, after good_node, in their fixed order.
    EXPECT_EQ(keys, (std::vector<std::string>{"xray_path", "profiles", "active_profile_index",
                                              "direct_domains", "accent_index", "selected_subscription_id",
                                              "good_node", "connect_at_start", "russian_sites_direct"}));
    // The direct writer must still match the tree once switches are written.
    EXPECT_EQ(settings.toIndentedJson(), JsonText::indented(written));
    const AppSettings read = AppSettings::fromJson(written);
    EXPECT_FALSE(read.closeToTray);
    EXPECT_TRUE(read.connectAtStart);
    EXPECT_TRUE(read.russianSitesDirect);
    EXPECT_FALSE(read.trayHintShown);

    // The text "true" turns a switch on like the literal true, while 1, null and "yes" leave it
    // off.
    const AppSettings lenient = AppSettings::fromJson(Json::parse(
        R"({"close_to_tray": "true", "connect_at_start": 1, "russian_sites_direct": null, "tray_hint_shown": "yes"})"));
    EXPECT_TRUE(lenient.closeToTray);
    EXPECT_FALSE(lenient.connectAtStart);
    EXPECT_FALSE(lenient.russianSitesDirect);
    EXPECT_FALSE(lenient.trayHintShown);
}

struct WindowCase {
    const char* name;
    const char* json;
    // nullopt for rows whose window member must be ignored.
    std::optional<QRect> geometry;
};

class AppSettingsWindowReading : public ::testing::TestWithParam<WindowCase> {};

TEST_P(AppSettingsWindowReading, TakesAWholeRectangleOrNone)
{
    const WindowCase& c = GetParam();
    const AppSettings s = AppSettings::fromJson(Json::parse(c.json));
    // accent_index is 2 in every row, so a bad window member must leave the other members as read.
    EXPECT_EQ(s.windowGeometry, c.geometry);
    // Whatever the window member holds, the rest of the file reads as before.
    EXPECT_EQ(s.accentIndex, 2);
}

// A rectangle is taken only whole: all four members as whole numbers or numeric text in any order,
// including negative x and y, with a non-zero width. A null, an array, a missing member, a
// fraction, a zero width and an x of 99999999999 each give no geometry.
INSTANTIATE_TEST_SUITE_P(
    Table, AppSettingsWindowReading,
    ::testing::Values(
        WindowCase{"OlderFileWithout", R"({"accent_index": 2})", std::nullopt},
        WindowCase{"Whole",
                   R"({"accent_index": 2, "window": {"x": 10, "y": 20, "width": 760, "height": 580}})",
                   QRect(10, 20, 760, 580)},
        WindowCase{
            "NumbersAsText",
            R"({"accent_index": 2, "window": {"height": "580", "width": "760", "y": "-20", "x": "-1700"}})",
            QRect(-1700, -20, 760, 580)},
        WindowCase{"Null", R"({"accent_index": 2, "window": null})", std::nullopt},
        WindowCase{"NotAnObject", R"({"accent_index": 2, "window": [10, 20, 760, 580]})", std::nullopt},
        WindowCase{"MemberMissing", R"({"accent_index": 2, "window": {"x": 10, "y": 20, "width": 760}})",
                   std::nullopt},
        WindowCase{"Fraction",
                   R"({"accent_index": 2, "window": {"x": 10.5, "y": 20, "width": 760, "height": 580}})",
                   std::nullopt},
        WindowCase{"NoArea",
                   R"({"accent_index": 2, "window": {"x": 10, "y": 20, "width": 0, "height": 580}})",
                   std::nullopt},
        WindowCase{
            "FarBeyondAnyScreen",
            R"({"accent_index": 2, "window": {"x": 99999999999, "y": 20, "width": 760, "height": 580}})",
            std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
