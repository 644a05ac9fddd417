/*
 * Tests MainShellState without a window, each inside a TempDataDir. The state is built with
 * nullptr and, where the log's time matters, a fixed clock. The tests cover the session clock
 * text, the idle start, loading and saving of settings including a damaged file, the sweep of a
 * crash's leftovers at creation, and the log's line format and cap. They also cover the ordered
 * rules of validate() and the answer when no core can be found. Several tests run pending events
 * after creating the state and before they look at it.
 */
#include "app/main_shell_state.h"
#include "model/store.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include "temp_data_dir.h"
#include "xray/xray_runtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Seconds of a session and the text that formatSessionClock() must give for them.
struct ClockCase {
    qint64 seconds;
    const char* text;
};

class SessionClockText : public ::testing::TestWithParam<ClockCase> {};

TEST_P(SessionClockText, HoursNeverWrap)
{
    EXPECT_EQ(MainShellState::formatSessionClock(GetParam().seconds), QString::fromLatin1(GetParam().text));
}

// 3723 s is 1 h 2 min 3 s. Hours go past 24 without wrapping and take a third digit at 100.
INSTANTIATE_TEST_SUITE_P(Table, SessionClockText,
                         ::testing::Values(ClockCase{0, "00:00:00"}, ClockCase{3723, "01:02:03"},
                                           ClockCase{25 * 3600, "25:00:00"},
                                           ClockCase{100 * 3600, "100:00:00"}, ClockCase{59, "00:00:59"}));

TEST(MainShellState, StartsIdleWithDefaults)
{
    TempDataDir data;
    MainShellState state(nullptr);
    EXPECT_FALSE(state.connected() || state.busy() || state.pinging() || state.closing());
    EXPECT_EQ(state.pageIndex(), 0);
    EXPECT_FALSE(state.lastRttMs().has_value());
    EXPECT_FALSE(state.sessionStart().has_value());
    EXPECT_EQ(state.sessionClock(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(state.log().isEmpty());
}

TEST(MainShellState, LoadsSettingsAtCreation)
{
    TempDataDir data;
    AppSettings stored;
    stored.accentIndex = 4;
    // accentIndex 4, written before the state exists, must be what the state holds once pending
    // events have run.
    Store::saveNow(stored);
    MainShellState state(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.settings().accentIndex, 4);
}

TEST(MainShellState, KeepsTheWindowsPlaceWithTheLoadedSettings)
{
    TempDataDir data;
    AppSettings stored;
    stored.directDomains = {QStringLiteral("example.com")};
    Store::saveNow(stored);
    MainShellState state(nullptr);
    QCoreApplication::processEvents();

    // rememberWindowGeometry() saves through the store, so events are run before the file is read
    // back.
    state.rememberWindowGeometry(QRect(40, 30, 800, 600));
    QCoreApplication::processEvents();
    const AppSettings saved = Store::loadNow();
    EXPECT_EQ(saved.windowGeometry, QRect(40, 30, 800, 600));
    // The place joins what the file held; it takes nothing away.
    EXPECT_EQ(saved.directDomains, QStringList{QStringLiteral("example.com")});

    // The same place again writes nothing.
    QFile::remove(Store::settingsFile());
    // Removing the file first makes any write visible: had the same rectangle been saved again,
    // the file would exist.
    state.rememberWindowGeometry(QRect(40, 30, 800, 600));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(Store::settingsFile()));
}

QDateTime nineOhFive()
{
    // A fixed moment for the log. Only hour and minute show, so 09:05:59 is written as [09:05].
    return QDateTime(QDate(2026, 1, 2), QTime(9, 5, 59));
}

TEST(MainShellState, DamagedSettingsAreKeptAndSaidOnce)
{
    TempDataDir data;
    // The file is cut off inside a string, so it cannot be parsed as JSON.
    const QByteArray truncated = R"({"profiles": [{"server": "a.example", "uuid": "id-1"}, {"server": "b.ex)";
    writeFileBytes(Store::settingsFile(), truncated);
    MainShellState state(nullptr, nineOhFive);
    QCoreApplication::processEvents();
    // Every setting falls back to its default.
    EXPECT_EQ(state.settings().toJson(), AppSettings{}.toJson());
    EXPECT_EQ(state.log(),
              QStringLiteral("[09:05] Файл настроек повреждён: загружены настройки по умолчанию, "
                             "копия файла сохранена как settings.json.damaged.\n"));
    // The copy beside the file under the .damaged suffix holds the damaged bytes unchanged, and
    // the single log line names that copy.
    EXPECT_EQ(readFileBytes(Store::settingsFile() + QStringLiteral(".damaged")), truncated);
    EXPECT_EQ(readFileBytes(Store::settingsFile()), truncated) << "the file itself waits for the next save";
}

// Dates a file or folder back by an hour, as a leftover of an earlier run is.
void makeOld(const QString& path)
{
    // A failed dateBack() fails the test and names the path.
    ASSERT_TRUE(dateBack(path, 3600)) << path.toStdString();
}

TEST(MainShellState, LeftoversOfACrashAreSweptAtStart)
{
    TempDataDir data;
    QTemporaryDir temporary;
    // Where QDir::tempPath() looks first.
    const char* const tempVariable = Platform::onWindows() ? "TMP" : "TMPDIR";
    const QByteArray previousTemp = qgetenv(tempVariable);
    // Pointing the variable at a fresh folder limits the probe-folder sweep to what this test
    // made.
    qputenv(tempVariable, temporary.path().toUtf8());

    const QString dataDir = Store::dir();
    const QString runtime = XrayRuntime::runtimeDir();
    const QString tmp = temporary.path();
    const auto at = [](const QString& folder, const char* name) {
        return QDir(folder).filePath(QString::fromUtf8(name));
    };
    // What an interrupted write and a killed probe leave behind.
    const QStringList leftovers{at(dataDir, "settings.json.zykvorn-tmp-0f3a9c21"),
                                at(dataDir, "proxy-backup.json.zykvorn-tmp-77aa00ff"),
                                at(runtime, "geoip.dat.zykvorn-tmp-12345678"),
                                at(tmp, "zykvorn-rtt-AbCdEf/node.json")};
    // Names that are not the client's own leftovers, and a probe folder still in use.
    const QStringList kept{at(dataDir, "settings.json"),
                           at(dataDir, "settings.json.backup"),
                           at(dataDir, "notes.zykvorn-tmp-"),
                           at(dataDir, "settings.json.zykvorn-tmp-0f3a9c21x"),
                           at(tmp, "zykvorn-rtt-AbCdEfGh/node.json"),
                           at(tmp, "zykvorn-rtt-readme.txt"),
                           at(tmp, "other-AbCdEf/node.json")};
    // saveNow() writes settings.json, so the loop below finds it present and only dates it back.
    Store::saveNow(AppSettings{});
    // Each file is written with settings JSON when absent, then dated back an hour, so age alone
    // would not keep it.
    for (const QString& file : leftovers + kept) {
        if (!QFileInfo::exists(file))
            writeFileBytes(file, JsonText::indented(AppSettings{}.toJson()));
        makeOld(file);
    }
    // The probe folders are dated back after their files, since writing node.json inside them made
    // them new again.
    makeOld(at(tmp, "zykvorn-rtt-AbCdEf"));
    makeOld(at(tmp, "zykvorn-rtt-AbCdEfGh"));
    // This probe folder has a fresh file, as a running client's probe would. It must survive the
    // sweep because it is young.
    writeFileBytes(at(tmp, "zykvorn-rtt-XyZxYz/node.json"), "{}"); // a probe of a running client
    {
        // The sweep runs when the state is created and its events are processed, and the state is
        // gone before the checks.
        MainShellState state(nullptr);
        QCoreApplication::processEvents();
    }
    qputenv(tempVariable, previousTemp);

    for (const QString& file : leftovers)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    // The probe folder itself goes, not only its node.json.
    EXPECT_FALSE(QFileInfo::exists(at(tmp, "zykvorn-rtt-AbCdEf")));
    // Only exact shapes count as leftovers: eight characters after "zykvorn-tmp-", and six after
    // "zykvorn-rtt-" for a probe folder. A nine-character or empty tail stays, and so do an
    // eight-character probe name, a plain file named like a probe and another prefix.
    for (const QString& file : kept)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(at(tmp, "zykvorn-rtt-XyZxYz/node.json")));
}

TEST(MainShellState, ClockTickWithoutSessionKeepsText)
{
    TempDataDir data;
    MainShellState state(nullptr);
    QSignalSpy changed(&state, &MainShellState::changed);
    // Without a session, tick() leaves the text and emits no changed.
    state.tick();
    EXPECT_EQ(state.sessionClock(), QStringLiteral("00:00:00"));
    EXPECT_EQ(changed.count(), 0);
}

TEST(MainShellStateLog, LineCarriesHourAndMinuteOnly)
{
    TempDataDir data;
    MainShellState state(nullptr, [] { return QDateTime(QDate(2026, 1, 2), QTime(9, 5, 59)); });
    QSignalSpy changed(&state, &MainShellState::changed);
    // Each addLog() call stamps only its first line and emits changed once. The second line of a
    // message goes in as it is.
    state.addLog(QStringLiteral("первая"));
    state.addLog(QStringLiteral("две\nстроки"));
    EXPECT_EQ(state.log(), QStringLiteral("[09:05] первая\n[09:05] две\nстроки\n"));
    EXPECT_EQ(changed.count(), 2);
}

TEST(MainShellStateLog, KeepsTheLastTwoThousandLines)
{
    TempDataDir data;
    MainShellState state(nullptr, nineOhFive);
    QCoreApplication::processEvents();
    for (int i = 0; i < 2500; ++i)
        state.addLog(QStringLiteral("access line %1").arg(i));
    QStringList lines = state.log().split(u'\n');
    ASSERT_EQ(lines.takeLast(), QString()) << "the log ends with a line feed";
    ASSERT_EQ(lines.size(), 2000);
    EXPECT_EQ(lines.first(), QStringLiteral("[09:05] access line 500"));
    EXPECT_EQ(lines.last(), QStringLiteral("[09:05] access line 2499"));

    // A message of two lines counts as two; whole lines go from the front.
    state.addLog(QStringLiteral("first\nsecond"));
    lines = state.log().split(u'\n');
    lines.removeLast();
    ASSERT_EQ(lines.size(), 2000);
    EXPECT_EQ(lines.first(), QStringLiteral("[09:05] access line 502"));
    EXPECT_EQ(lines.mid(1998), (QStringList{QStringLiteral("[09:05] first"), QStringLiteral("second")}));
}

// The refusal of a custom core that names no file, in this system's words.
const char* const kMissingCustomCore = "missing custom core";

struct ValidateCase {
    const char* name;
    // arrange edits settings that hold one valid profile, before validate() runs.
    std::function<void(AppSettings&)> arrange;
    const char* message; // nullptr: valid
};

VlessProfile usable(const QString& name)
{
    // A profile that every rule accepts, in group g. Cases change one field of it to break one
    // rule.
    return VlessProfile{.name = name,
                        .server = QStringLiteral("srv"),
                        .uuid = QStringLiteral("id"),
                        .network = QStringLiteral("tcp"),
                        .publicKey = QStringLiteral("Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ"),
                        .shortId = QStringLiteral("ab"),
                        .subscriptionGroupId = QStringLiteral("g")};
}

// A built-in core for the client to find: the rules about profiles are checked with one
// present. Nothing here runs it.
class BundledCore {
public:
    // Writes the core file and both data files under the platform's core asset folder, then points
    // Assets at that root. The destructor points Assets back to an empty root.
    BundledCore()
    {
        const QString folder = QDir(m_assets.path()).filePath(Platform::coreAssetFolder());
        for (const QString& name :
             {Platform::coreFileName(), QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat")})
            writeFileBytes(QDir(folder).filePath(name), "stand-in " + name.toUtf8());
        Assets::setRoot(m_assets.path());
    }
    ~BundledCore() { Assets::setRoot(QString()); }
    BundledCore(const BundledCore&) = delete;
    BundledCore& operator=(const BundledCore&) = delete;

private:
    QTemporaryDir m_assets;
};

class Validation : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(Validation, FirstFailedRuleGivesTheMessage)
{
    TempDataDir data;
    BundledCore core;
    MainShellState state(nullptr);
    QCoreApplication::processEvents();
    AppSettings& settings = state.settings();
    settings.profiles = {usable(QStringLiteral("Узел"))};
    GetParam().arrange(settings);
    // validate() gives nullopt when every rule passes, else the message of the first rule that
    // fails.
    const std::optional<QString> result = state.validate();
    // The sentinel is matched by pointer, not by text, and swapped for the message this system
    // gives.
    if (GetParam().message == kMissingCustomCore)
        EXPECT_EQ(result, std::optional(XrayRuntime::missingCustomCoreMessage()));
    else if (GetParam().message)
        EXPECT_EQ(result, std::optional(QString::fromUtf8(GetParam().message)));
    else
        EXPECT_EQ(result, std::nullopt);
}

auto edit(std::function<void(VlessProfile&)> change)
{
    // Applies change to the first profile, the one the fixture set.
    return [change](AppSettings& s) { change(s.profiles.first()); };
}

INSTANTIATE_TEST_SUITE_P(
    Table, Validation,
    ::testing::Values(
        ValidateCase{"Valid", [](AppSettings&) {}, nullptr},
        ValidateCase{"OnlyDefaultProfile", [](AppSettings& s) { s.profiles = {VlessProfile{}}; },
                     "Добавь ссылку VLESS Reality в подключении."},
        ValidateCase{"MissingCustomCore",
                     [](AppSettings& s) {
                         // The custom path is judged before the profiles: even with only a default
                         // profile left, the answer is about the core.
                         s.xrayPath = QStringLiteral("/nonexistent/xray");
                         s.profiles = {VlessProfile{}};
                     },
                     kMissingCustomCore},
        ValidateCase{"BlankCustomCoreIsNone", [](AppSettings& s) { s.xrayPath = QStringLiteral("   "); },
                     nullptr},
        ValidateCase{"CustomCoreWithBlanksAroundIsRefused",
                     [](AppSettings& s) { s.xrayPath = u' ' + QCoreApplication::applicationFilePath(); },
                     kMissingCustomCore},
        ValidateCase{"CustomCoreFolderIsRefused", [](AppSettings& s) { s.xrayPath = QDir::tempPath(); },
                     kMissingCustomCore},
        ValidateCase{"ExistingCustomCore",
                     [](AppSettings& s) { s.xrayPath = QCoreApplication::applicationFilePath(); }, nullptr},
        ValidateCase{"BlankUuid", edit([](VlessProfile& p) { p.uuid = QStringLiteral(" "); }),
                     "В профиле Узел не указан UUID."},
        ValidateCase{"BlankServer", edit([](VlessProfile& p) { p.server.clear(); }),
                     "Профиль Узел содержит некорректный сервер или порт."},
        // What the core refuses leaves the server out: the group fails only when it is
        // the only one.
        ValidateCase{"PortZero", edit([](VlessProfile& p) { p.port = 0; }),
                     "Xray не примет ни одного узла выбранной подписки. Профиль Узел: Xray не примет порт 0: "
                     "подходят числа от 1 до 65535."},
        ValidateCase{"Port65536", edit([](VlessProfile& p) { p.port = 65536; }),
                     "Xray не примет ни одного узла выбранной подписки. Профиль Узел: Xray не примет порт "
                     "65536: подходят числа от 1 до 65535."},
        ValidateCase{"Port65535", edit([](VlessProfile& p) { p.port = 65535; }), nullptr},
        ValidateCase{"UpperCaseNetwork", edit([](VlessProfile& p) { p.network = QStringLiteral("XHTTP"); }),
                     "Xray не примет ни одного узла выбранной подписки. Профиль Узел: Сеть (type) «XHTTP» не "
                     "поддерживается: подходят tcp и xhttp."},
        ValidateCase{"XhttpWithoutSecurity", edit([](VlessProfile& p) {
                         // xhttp with neither Reality nor TLS is refused outright, unlike tcp
                         // without either.
                         p.network = QStringLiteral("xhttp");
                         p.realityEnabled = p.tlsEnabled = false;
                     }),
                     "Сеть/защита профиля Узел не поддерживается."},
        ValidateCase{"TcpWithoutSecurity",
                     edit([](VlessProfile& p) { p.realityEnabled = p.tlsEnabled = false; }), nullptr},
        // An empty short id is valid; one the core refuses leaves the server out.
        ValidateCase{"RealityWithoutShortId", edit([](VlessProfile& p) { p.shortId.clear(); }), nullptr},
        ValidateCase{
            "EveryCandidateRefusedByTheCore",
            [](AppSettings& s) {
                // The core refuses both candidates: the first for an unknown fingerprint, the
                // second for a short id of one blank. The message is about the first.
                s.profiles.first().fingerprint = QStringLiteral("chrome120");
                VlessProfile second = usable(QStringLiteral("Второй"));
                second.shortId = QStringLiteral(" ");
                s.profiles.append(second);
            },
            "Xray не примет ни одного узла выбранной подписки. Профиль Узел: Xray не знает отпечаток "
            "TLS (fp) «chrome120»."},
        ValidateCase{"OneCandidateRefusedByTheCoreIsLeftOut",
                     [](AppSettings& s) {
                         // With the second candidate usable, the first one's unknown fingerprint
                         // only leaves that server out.
                         s.profiles.first().fingerprint = QStringLiteral("chrome120");
                         s.profiles.append(usable(QStringLiteral("Второй")));
                     },
                     nullptr},
        ValidateCase{"RealityWithoutBoth", edit([](VlessProfile& p) {
                         // When both are missing, the missing public key is what is reported.
                         p.shortId.clear();
                         p.publicKey.clear();
                     }),
                     "Xray не примет ни одного узла выбранной подписки. Профиль Узел: Для VLESS Reality "
                     "обязателен Public Key (pbk)."},
        ValidateCase{"ServersTheCoreRefusesAmongAGoodOneAreLeftOut",
                     [](AppSettings& s) {
                         // A port above 65535, a network other than tcp and xhttp, and a missing
                         // key each leave their server out. The fourth profile is usable, so the
                         // whole set is valid.
                         VlessProfile port = usable(QStringLiteral("Порт"));
                         port.port = 70000;
                         VlessProfile network = usable(QStringLiteral("Сеть"));
                         network.network = QStringLiteral("ws");
                         VlessProfile key = usable(QStringLiteral("Ключ"));
                         key.publicKey.clear();
                         s.profiles = {port, network, key, s.profiles.first()};
                     },
                     nullptr},
        ValidateCase{"BlankProfilesAreNoCandidates",
                     [](AppSettings& s) {
                         // A default profile in the same group is skipped rather than reported.
                         VlessProfile blank = VlessProfile{};
                         blank.subscriptionGroupId = QStringLiteral("g");
                         s.profiles.prepend(blank);
                     },
                     nullptr},
        ValidateCase{"FirstBadCandidateWins",
                     [](AppSettings& s) {
                         // The blank UUID of the second is reported although the third's port 0
                         // also fails. A blank UUID fails validation even among good servers.
                         VlessProfile second = usable(QStringLiteral("Второй"));
                         second.uuid.clear();
                         VlessProfile third = usable(QStringLiteral("Третий"));
                         third.port = 0;
                         s.profiles += {second, third};
                     },
                     "В профиле Второй не указан UUID."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(MainShellState, WithoutACoreNothingRunsAndTheUserIsToldWhatToDo)
{
    // A core on the system would satisfy the search, so this test runs only where there is none.
    if (!Platform::systemCoreProgram().isEmpty())
        GTEST_SKIP() << "this machine has an Xray core of its own: "
                     << Platform::systemCoreProgram().toStdString();
    TempDataDir data;
    QTemporaryDir emptyAssets;
    // An empty asset root leaves no built-in core to find.
    Assets::setRoot(emptyAssets.path());
    MainShellState state(nullptr);
    QCoreApplication::processEvents();
    state.settings().profiles = {usable(QStringLiteral("Узел"))};
    EXPECT_EQ(state.validate(), std::optional(XrayRuntime::missingCoreMessage()));
    // The message points the user to the xray_path setting.
    EXPECT_TRUE(XrayRuntime::missingCoreMessage().contains(QStringLiteral("xray_path")));
    EXPECT_EQ(XrayRuntime::missingCoreMessage().contains(QStringLiteral("xray.exe")), Platform::onWindows())
        << "the core is xray.exe on Windows only";
    // Validation looks, and copies nothing.
    EXPECT_FALSE(QFileInfo::exists(XrayRuntime::runtimeDir()));
    // Assets goes back to an empty root for later tests.
    Assets::setRoot(QString());
}

} // namespace
