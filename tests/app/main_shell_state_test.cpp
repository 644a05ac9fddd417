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
                                           ClockCase{25 * 3600, "25:00:00"}, ClockCase{100 * 3600, "100:00:00"},
                                           ClockCase{59, "00:00:59"}));

TEST(MainShellState, StartsIdleWithDefaults)
{
    TempDataDir data;
    MainShellState state;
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
    MainShellState state;
    QCoreApplication::processEvents();
    EXPECT_EQ(state.settings().accentIndex, 4);
}

TEST(MainShellState, ClockTickWithoutSessionKeepsText)
{
    TempDataDir data;
    MainShellState state;
    QSignalSpy changed(&state, &MainShellState::changed);
    state.tick();
    EXPECT_EQ(state.sessionClock(), QStringLiteral("00:00:00"));
    EXPECT_EQ(changed.count(), 0);
}

TEST(MainShellStateLog, LineCarriesHourAndMinuteOnly)
{
    TempDataDir data;
    MainShellState state([] { return QDateTime(QDate(2026, 1, 2), QTime(9, 5, 59)); });
    QSignalSpy changed(&state, &MainShellState::changed);
    state.addLog(QStringLiteral("первая"));
    state.addLog(QStringLiteral("две\nстроки"));
    EXPECT_EQ(state.log(), QStringLiteral("[09:05] первая\n[09:05] две\nстроки\n"));
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
