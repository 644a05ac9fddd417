/*
 * Exercises the store end to end on a temporary data folder. It covers where the store's files
 * live, the exact bytes a save writes, how older and newer files load and save back unchanged, and
 * what a damaged, missing, oddly typed or huge file yields. Most tests write settings.json
 * directly, run Store::load or Store::save through runTask, and compare bytes or the settings'
 * JSON. A damaged file yields the defaults and leaves a settings.json.damaged copy beside the
 * untouched original. kGolden and goldenSettings describe the same settings and must change
 * together.
 */
#include "model/store.h"
#include "platform/errors.h"
#include "run_task.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the Store::load task to completion and returns the settings it produced.
AppSettings load()
{
    return TestSupport::runTask(Store::load());
}

QString damagedCopy()
{
    return Store::settingsFile() + QStringLiteral(".damaged");
}

// With TempDataDir in place, the folder is the native-separated data root plus one fixed folder
// name, and the getters only compute paths.
TEST(StorePaths, DataFolderUnderAppData)
{
    TempDataDir data;
    const QString dir =
        QDir::toNativeSeparators(data.root()) + QDir::separator() + QStringLiteral("ZykvornData");
    EXPECT_EQ(Store::dir(), dir);
    EXPECT_EQ(Store::settingsFile(), dir + QDir::separator() + QStringLiteral("settings.json"));
    EXPECT_EQ(Store::configFile(), dir + QDir::separator() + QStringLiteral("xray-generated.json"));
    EXPECT_EQ(Store::proxyBackupFile(), dir + QDir::separator() + QStringLiteral("proxy-backup.json"));
    EXPECT_FALSE(QDir(dir).exists()) << "getters create nothing";
}

TEST(StorePaths, EmptyAppDataFallsBackToTheSystemsOwnPlace)
{
    TempDataDir data;
    // An empty APPDATA must not be taken as a path. Outside Windows the fallback follows
    // XDG_CONFIG_HOME.
    qputenv("APPDATA", "");
#ifdef Q_OS_WIN
    // Windows always sets APPDATA; without it the data folder is under the roaming
    // application data folder that Windows names, never in the current folder.
    EXPECT_TRUE(Store::dir().endsWith(QStringLiteral("\\AppData\\Roaming\\ZykvornData"), Qt::CaseInsensitive))
        << Store::dir().toStdString();
    EXPECT_FALSE(Store::dir().startsWith(QDir::toNativeSeparators(QDir::currentPath())));
#else
    // The environment is shared by the whole process, so the old value is saved here and put back
    // at the end for later tests.
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", data.root().toUtf8());
    EXPECT_EQ(Store::dir(),
              QDir::toNativeSeparators(data.root()) + QDir::separator() + QStringLiteral("ZykvornData"));
    qputenv("XDG_CONFIG_HOME", xdg);
#endif
}

// The file as the client writes it, byte for byte.
const char kGolden[] = R"({
  "xray_path": "",
  "profiles": [
    {
      "name": "Мой узел",
      "server": "srv.example",
      "port": 8443,
      "uuid": "id-1",
      "flow": "",
      "network": "tcp",
      "security": "tls",
      "tcp_settings": {},
      "server_name": "srv.example",
      "public_key": "",
      "short_id": "",
      "spider_x": "",
      "xhttp_path": "/",
      "xhttp_host": "",
      "xhttp_mode": "",
      "reality_enabled": false,
      "tls_enabled": true,
      "fingerprint": "chrome",
      "alpn": "",
      "local_mixed_port": 17808,
      "sniff_enabled": true,
      "source": "Вставленная подписка",
      "subscription_group_id": "grp"
    }
  ],
  "active_profile_index": 0,
  "direct_domains": [],
  "accent_index": 2,
  "selected_subscription_id": "grp",
  "good_node": ""
})";

// Sets only what differs from a default VlessProfile. realityEnabled false together with the
// default tlsEnabled is what makes kGolden say "security": "tls". local_mixed_port is written as
// 17808 whatever the profile holds.
AppSettings goldenSettings()
{
    AppSettings s;
    s.profiles = {VlessProfile{.name = QStringLiteral("Мой узел"),
                               .server = QStringLiteral("srv.example"),
                               .port = 8443,
                               .uuid = QStringLiteral("id-1"),
                               .network = QStringLiteral("tcp"),
                               .serverName = QStringLiteral("srv.example"),
                               .xhttpPath = QStringLiteral("/"),
                               .realityEnabled = false,
                               .source = QStringLiteral("Вставленная подписка"),
                               .subscriptionGroupId = QStringLiteral("grp")}};
    s.accentIndex = 2;
    s.selectSubscription(QStringLiteral("grp"));
    return s;
}

// The match is byte for byte: two-space indentation, members in a fixed order, non-ASCII text as
// raw UTF-8 and no trailing newline. Loading the file back must give the same settings.
TEST(StoreSave, WritesGoldenFileByteForByte)
{
    TempDataDir data;
    TestSupport::runTask(Store::save(goldenSettings()));
    EXPECT_EQ(readFileBytes(Store::settingsFile()), QByteArray(kGolden));
    EXPECT_EQ(load().toJson(), goldenSettings().toJson());
}

// The file as the build before the provider's facts wrote it, with a subscription.
QByteArray olderFileWithASubscription()
{
    // Adds a subscription_sources list after good_node, the file's last member, by replacing that
    // member together with the closing brace.
    QByteArray text(kGolden);
    text.replace("\"good_node\": \"\"\n}", R"("good_node": "",
  "subscription_sources": [
    {
      "group": "grp",
      "address": "https://sub.example/s?token=T",
      "refreshed_at": "2026-01-02T03:04:05Z"
    }
  ]
})");
    return text;
}

// A source with no facts members loads with empty facts and the default 12-hour refresh interval.
// Saving adds no members, so the bytes come back unchanged.
TEST(StoreLoad, AnOlderFileLoadsAsBeforeAndSavesUnchanged)
{
    TempDataDir data;
    const QByteArray older = olderFileWithASubscription();
    writeFileBytes(Store::settingsFile(), older);
    const AppSettings loaded = load();
    ASSERT_EQ(loaded.subscriptionSources.size(), 1);
    EXPECT_TRUE(loaded.subscriptionSources[0].facts.empty());
    EXPECT_EQ(loaded.subscriptionSources[0].facts.refreshInterval(), std::chrono::hours(12));
    TestSupport::runTask(Store::save(loaded));
    EXPECT_EQ(readFileBytes(Store::settingsFile()), older);
}

// Facts members, plus members this build does not know (one nested in a source, two at the top
// level), must all come back in place after a load and a save.
TEST(StoreLoad, TheProvidersFactsAndMembersOfANewerBuildSurviveASave)
{
    TempDataDir data;
    QByteArray newer = olderFileWithASubscription();
    newer.replace(R"("refreshed_at": "2026-01-02T03:04:05Z")", R"("refreshed_at": "2026-01-02T03:04:05Z",
      "title": "Мой VPN",
      "upload": 1073741824,
      "download": 2147483648,
      "total": 107374182400,
      "expire": 1799999999,
      "update_interval_hours": 6,
      "renamed_to": "Дом",
      "later": {
        "a": [
          1,
          true
        ]
      })");
    // "\n}" matches only the final brace, because every other closing brace in the text is
    // indented.
    newer.replace("\n}", R"(,
  "autostart": true,
  "future_list": [
    "x"
  ]
})");
    writeFileBytes(Store::settingsFile(), newer);
    const AppSettings loaded = load();
    ASSERT_EQ(loaded.subscriptionSources.size(), 1);
    const SubscriptionFacts& facts = loaded.subscriptionSources[0].facts;
    EXPECT_EQ(facts.title, QStringLiteral("Мой VPN"));
    EXPECT_EQ(facts.usage, (SubscriptionUsage{1073741824, 2147483648, 107374182400, 1799999999}));
    EXPECT_EQ(facts.updateIntervalHours, 6);
    EXPECT_EQ(facts.refreshInterval(), std::chrono::hours(6));
    TestSupport::runTask(Store::save(loaded));
    EXPECT_EQ(readFileBytes(Store::settingsFile()), newer);
    // The tree form says the same.
    EXPECT_EQ(JsonText::indented(loaded.toJson()), newer);
}

// A title of 5 is kept as its text form. A negative total, a text expire and an interval of 500
// hours each fall back, leaving usage all zero and no interval. value(0) returns default facts if
// no source was loaded, so the test then fails on its checks instead of crashing.
TEST(StoreLoad, FactsOfTheWrongKindFallBack)
{
    TempDataDir data;
    QByteArray odd = olderFileWithASubscription();
    odd.replace(R"("refreshed_at": "2026-01-02T03:04:05Z")", R"("refreshed_at": "2026-01-02T03:04:05Z",
      "title": 5,
      "total": -3,
      "expire": "soon",
      "update_interval_hours": 500)");
    writeFileBytes(Store::settingsFile(), odd);
    const SubscriptionFacts facts = load().subscriptionSources.value(0).facts;
    EXPECT_EQ(facts.title, QStringLiteral("5"));
    EXPECT_EQ(facts.usage, (SubscriptionUsage{0, 0, 0, 0}));
    EXPECT_FALSE(facts.updateIntervalHours.has_value());
}

// Both save tasks exist before either runs. Running them in creation order must leave the second
// task's accent index on disk.
TEST(StoreSave, LaterOfTwoSavesWins)
{
    TempDataDir data;
    AppSettings first = goldenSettings();
    AppSettings second = goldenSettings();
    second.accentIndex = 5;
    auto a = Store::save(first);
    auto b = Store::save(second);
    TestSupport::runTask(std::move(a));
    TestSupport::runTask(std::move(b));
    EXPECT_EQ(load().accentIndex, 5);
}

// A plain file where the data folder belongs keeps the folder from being created, and save reports
// this as PlatformError.
TEST(StoreSave, FolderThatCannotBeCreatedIsReported)
{
    TempDataDir data;
    writeFileBytes(data.path(QStringLiteral("ZykvornData")), "a file where the folder belongs");
    EXPECT_THROW(TestSupport::runTask(Store::save(AppSettings{})), PlatformError);
}

struct BadFile {
    const char* name;
    QByteArray bytes;
};

class StoreLoadBadFile : public ::testing::TestWithParam<BadFile> {};

// For each bad file: the defaults come back, settings.json keeps its bytes, the .damaged copy
// matches those bytes, and the folder holds nothing else, hidden files included.
TEST_P(StoreLoadBadFile, YieldsDefaultsAndKeepsACopyBesideTheUntouchedFile)
{
    TempDataDir data;
    writeFileBytes(Store::settingsFile(), GetParam().bytes);
    const AppSettings s = load();
    EXPECT_EQ(s.toJson(), AppSettings{}.toJson());
    EXPECT_EQ(readFileBytes(Store::settingsFile()), GetParam().bytes);
    ASSERT_TRUE(QFileInfo::exists(damagedCopy()));
    EXPECT_EQ(readFileBytes(damagedCopy()), GetParam().bytes);
    EXPECT_EQ(QDir(Store::dir()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("settings.json"), QStringLiteral("settings.json.damaged")}));
}

// BinaryJunk gives its length explicitly because it begins with a NUL, which would otherwise end
// the literal at once. Truncated cuts kGolden off mid-document.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreLoadBadFile,
    ::testing::Values(BadFile{"Empty", QByteArray()}, BadFile{"Truncated", QByteArray(kGolden).left(300)},
                      BadFile{"BinaryJunk", QByteArray("\x00\xff\x13\x37junk", 8)},
                      BadFile{"InvalidUtf8", QByteArray("{\"xray_path\": \"\xc3\x28\"}")},
                      BadFile{"TopLevelArray", QByteArray("[{\"profiles\": []}]")},
                      BadFile{"TopLevelString", QByteArray("\"text\"")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A missing file is not damage: it gives the defaults and no copy is made.
TEST(StoreLoad, MissingFileGivesDefaults)
{
    TempDataDir data;
    EXPECT_EQ(load().toJson(), AppSettings{}.toJson());
    EXPECT_FALSE(QFileInfo::exists(damagedCopy()));
}

// Two damaged loads in a row: the copy is overwritten by the later one. A good file afterwards
// loads all three servers and leaves the copy as it was.
TEST(StoreLoad, DamagedCopyIsTheNewestAndAGoodFileMakesNone)
{
    TempDataDir data;
    // Three servers, cut off part-way through the second, as a crash mid-write leaves it.
    AppSettings three = goldenSettings();
    three.profiles.append(three.profiles.first());
    three.profiles.append(three.profiles.first());
    const QByteArray whole = JsonText::indented(three.toJson());
    writeFileBytes(Store::settingsFile(), whole.left(whole.size() / 2));
    load();
    writeFileBytes(Store::settingsFile(), whole.left(whole.size() - 10));
    load();
    EXPECT_EQ(readFileBytes(damagedCopy()), whole.left(whole.size() - 10));

    // A later good file loads as it is and leaves the kept copy alone.
    writeFileBytes(Store::settingsFile(), whole);
    EXPECT_EQ(load().profiles.size(), 3);
    EXPECT_EQ(readFileBytes(damagedCopy()), whole.left(whole.size() - 10));
}

// Wrong types fall back member by member. Scalars become their text form: 7 becomes "7", false
// becomes "false", and a null in the domain list becomes "null". Ports that are neither an integer
// within 64 bits nor integer text become 443. An object where the index belongs becomes 0.
TEST(StoreLoad, WrongTypesAndHugeNumbersFallBack)
{
    TempDataDir data;
    writeFileBytes(
        Store::settingsFile(),
        R"({"xray_path": 7, "profiles": [{"port": 99999999999999999999}, {"port": 1e30}, {"port": "80"}],
                       "active_profile_index": {}, "direct_domains": [null], "accent_index": [],
                       "selected_subscription_id": false})");
    const AppSettings s = load();
    EXPECT_EQ(s.xrayPath, QStringLiteral("7"));
    ASSERT_EQ(s.profiles.size(), 3);
    EXPECT_EQ(s.profiles[0].port, 443);
    EXPECT_EQ(s.profiles[1].port, 443);
    EXPECT_EQ(s.profiles[2].port, 80);
    EXPECT_EQ(s.activeProfileIndex, 0);
    EXPECT_EQ(s.directDomains, QStringList{QStringLiteral("null")});
    EXPECT_EQ(s.selectedSubscriptionId, QStringLiteral("false"));
}

// 200000 levels on each side would overflow the stack of a recursive parser. The reader must skip
// them, give the first profile's non-object tcp_settings as an empty object, and still read the
// second profile's server after its deep value.
TEST(StoreLoad, DeeplyNestedMembersDoNotCrash)
{
    TempDataDir data;
    const int depth = 200000;
    QByteArray text = R"({"profiles": [{"server": "a", "tcp_settings": )";
    text += QByteArray(depth, '[') + QByteArray(depth, ']');
    text += R"(}, {"server": "b", "tcp_settings": {"x": )" + QByteArray(depth, '[') + QByteArray(depth, ']') +
            "}}]}";
    writeFileBytes(Store::settingsFile(), text);
    const AppSettings s = load();
    ASSERT_EQ(s.profiles.size(), 2);
    EXPECT_EQ(s.profiles[0].tcpSettings, Json::object());
    EXPECT_EQ(s.profiles[1].server, QStringLiteral("b"));
}

// Clears the default profiles first so exactly 10000 are saved. The last one read back shows that
// both order and count are kept.
TEST(StoreLoad, TenThousandProfiles)
{
    TempDataDir data;
    AppSettings s;
    s.profiles.clear();
    for (int i = 0; i < 10000; ++i)
        s.profiles.append(
            VlessProfile{.server = QStringLiteral("h%1").arg(i), .subscriptionGroupId = QStringLiteral("g")});
    TestSupport::runTask(Store::save(s));
    const AppSettings back = load();
    ASSERT_EQ(back.profiles.size(), 10000);
    EXPECT_EQ(back.profiles.last().server, QStringLiteral("h9999"));
}

} // namespace
