#include "app/main_shell_state.h"
#include "model/store.h"
#include "temp_data_dir.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

struct ClockCase {
    qint64 seconds;
    const char* text;
};

class SessionClockText : public ::testing::TestWithParam<ClockCase> {};

TEST_P(SessionClockText, HoursNeverWrap)
{
    EXPECT_EQ(MainShellState::formatSessionClock(GetParam().seconds), QString::fromLatin1(GetParam().text));
}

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
    Store::saveNow(stored);
    MainShellState state(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.settings().accentIndex, 4);
}

TEST(MainShellState, ClockTickWithoutSessionKeepsText)
{
    TempDataDir data;
    MainShellState state(nullptr);
    QSignalSpy changed(&state, &MainShellState::changed);
    state.tick();
    EXPECT_EQ(state.sessionClock(), QStringLiteral("00:00:00"));
    EXPECT_EQ(changed.count(), 0);
}

TEST(MainShellStateLog, LineCarriesHourAndMinuteOnly)
{
    TempDataDir data;
    MainShellState state(nullptr, [] { return QDateTime(QDate(2026, 1, 2), QTime(9, 5, 59)); });
    QSignalSpy changed(&state, &MainShellState::changed);
    state.addLog(QStringLiteral("первая"));
    state.addLog(QStringLiteral("две\nстроки"));
    EXPECT_EQ(state.log(), QStringLiteral("[09:05] первая\n[09:05] две\nстроки\n"));
    EXPECT_EQ(changed.count(), 2);
}

struct ValidateCase {
    const char* name;
    std::function<void(AppSettings&)> arrange;
    const char* message; // nullptr: valid
};

VlessProfile usable(const QString& name)
{
    return VlessProfile{.name = name,
                        .server = QStringLiteral("srv"),
                        .uuid = QStringLiteral("id"),
                        .network = QStringLiteral("tcp"),
                        .publicKey = QStringLiteral("pbk"),
                        .shortId = QStringLiteral("sid"),
                        .subscriptionGroupId = QStringLiteral("g")};
}

class Validation : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(Validation, FirstFailedRuleGivesTheMessage)
{
    TempDataDir data;
    MainShellState state(nullptr);
    QCoreApplication::processEvents();
    AppSettings& settings = state.settings();
    settings.profiles = {usable(QStringLiteral("Узел"))};
    GetParam().arrange(settings);
    const std::optional<QString> result = state.validate();
    if (GetParam().message)
        EXPECT_EQ(result, std::optional(QString::fromUtf8(GetParam().message)));
    else
        EXPECT_EQ(result, std::nullopt);
}

auto edit(std::function<void(VlessProfile&)> change)
{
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
                         s.xrayPath = QStringLiteral("/nonexistent/xray");
                         s.profiles = {VlessProfile{}};
                     },
                     "Указанный xray.exe не найден. Очисти путь, чтобы использовать встроенный Xray."},
        ValidateCase{"BlankCustomCoreIsNone", [](AppSettings& s) { s.xrayPath = QStringLiteral("   "); },
                     nullptr},
        ValidateCase{"CustomCoreWithBlanksAroundIsRefused",
                     [](AppSettings& s) { s.xrayPath = QStringLiteral(" /bin/sh"); },
                     "Указанный xray.exe не найден. Очисти путь, чтобы использовать встроенный Xray."},
        ValidateCase{"CustomCoreFolderIsRefused", [](AppSettings& s) { s.xrayPath = QStringLiteral("/tmp"); },
                     "Указанный xray.exe не найден. Очисти путь, чтобы использовать встроенный Xray."},
        ValidateCase{"ExistingCustomCore", [](AppSettings& s) { s.xrayPath = QStringLiteral("/bin/sh"); },
                     nullptr},
        ValidateCase{"BlankUuid", edit([](VlessProfile& p) { p.uuid = QStringLiteral(" "); }),
                     "В профиле Узел не указан UUID."},
        ValidateCase{"BlankServer", edit([](VlessProfile& p) { p.server.clear(); }),
                     "Профиль Узел содержит некорректный сервер или порт."},
        ValidateCase{"PortZero", edit([](VlessProfile& p) { p.port = 0; }),
                     "Профиль Узел содержит некорректный сервер или порт."},
        ValidateCase{"Port65536", edit([](VlessProfile& p) { p.port = 65536; }),
                     "Профиль Узел содержит некорректный сервер или порт."},
        ValidateCase{"Port65535", edit([](VlessProfile& p) { p.port = 65535; }), nullptr},
        ValidateCase{"UpperCaseNetwork", edit([](VlessProfile& p) { p.network = QStringLiteral("XHTTP"); }),
                     "Сеть/защита профиля Узел не поддерживается."},
        ValidateCase{"XhttpWithoutSecurity", edit([](VlessProfile& p) {
                         p.network = QStringLiteral("xhttp");
                         p.realityEnabled = p.tlsEnabled = false;
                     }),
                     "Сеть/защита профиля Узел не поддерживается."},
        ValidateCase{"TcpWithoutSecurity",
                     edit([](VlessProfile& p) { p.realityEnabled = p.tlsEnabled = false; }), nullptr},
        ValidateCase{"RealityWithoutShortId", edit([](VlessProfile& p) { p.shortId = QStringLiteral(" "); }),
                     "Для Reality в профиле Узел нужен Short ID."},
        ValidateCase{"RealityWithoutBoth", edit([](VlessProfile& p) {
                         p.shortId.clear();
                         p.publicKey.clear();
                     }),
                     "Для Reality в профиле Узел нужен Public key."},
        ValidateCase{"BlankProfilesAreNoCandidates",
                     [](AppSettings& s) {
                         VlessProfile blank = VlessProfile{};
                         blank.subscriptionGroupId = QStringLiteral("g");
                         s.profiles.prepend(blank);
                     },
                     nullptr},
        ValidateCase{"FirstBadCandidateWins",
                     [](AppSettings& s) {
                         VlessProfile second = usable(QStringLiteral("Второй"));
                         second.uuid.clear();
                         VlessProfile third = usable(QStringLiteral("Третий"));
                         third.port = 0;
                         s.profiles += {second, third};
                     },
                     "В профиле Второй не указан UUID."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
