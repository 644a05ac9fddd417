/*
 * Checks the pure text and look functions behind the home screen against fixed expectations, with
 * no widget built. A table of session states, each row a combination of busy, connected and
 * pinging with a usable node count, is fed to every status, server, session and pill function in
 * turn. Further tests cover the Russian count forms, the bounds of the pulse look and the ping
 * label, colour and result line.
 */
#include "ui/home/home_texts.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

using namespace HomeTexts;

namespace {

// One row of the table: the first four fields are inputs, the rest are what the status, dot,
// servers, session and pill functions must return for them.
struct StateCase {
    bool busy;
    bool connected;
    bool pinging;
    qsizetype count;
    const char* status;
    QRgb dot;
    const char* servers;
    bool sessionShown;
    const char* label;
    const char* accessibleName;
    bool enabled;
};

// Each row is one state of the session as the controller reports it.
const StateCase kStates[] = {
    // idle with 12 usable nodes
    {false, false, false, 12, "ГОТОВО К РАБОТЕ", Theme::kStatusIdle, "AUTO · 12 узлов", false, "ПОДКЛЮЧИТЬ",
     "Подключить", true},
    // connecting
    {true, false, false, 12, "АВТОПИНГ · 12 УЗЛОВ", Theme::kStatusIdle, "AUTO · 12 узлов", false,
     "ПОДКЛЮЧЕНИЕ…", "Подключение…", false},
    // disconnecting: busy and still connected; the dot stays dark, the clock stays, and
    // the words say what is happening
    {true, true, false, 12, "ЗАЩИТА ОТКЛЮЧАЕТСЯ", Theme::kStatusConnected, "AUTO · 12 узлов", true,
     "ОТКЛЮЧЕНИЕ…", "Отключение…", false},
    // connected
    {false, true, false, 3, "ЗАЩИТА ВКЛЮЧЕНА", Theme::kStatusConnected, "AUTO · 3 узла", true, "ОТКЛЮЧИТЬ",
     "Отключить", true},
    // a latency check while idle and while connected: grey, not tappable
    {false, false, true, 12, "ПРОВЕРКА ПИНГА", Theme::kStatusIdle, "AUTO · 12 узлов", false, "ПОДКЛЮЧИТЬ",
     "Подключить", false},
    {false, true, true, 1, "ПРОВЕРКА ПИНГА", Theme::kStatusConnected, "AUTO · 1 узел", true, "ОТКЛЮЧИТЬ",
     "Отключить", false},
    // busy wins over pinging
    {true, false, true, 0, "АВТОПИНГ · 0 УЗЛОВ", Theme::kStatusIdle, "Добавь профиль", false, "ПОДКЛЮЧЕНИЕ…",
     "Подключение…", false},
    // no usable profile
    {false, false, false, 0, "ГОТОВО К РАБОТЕ", Theme::kStatusIdle, "Добавь профиль", false, "ПОДКЛЮЧИТЬ",
     "Подключить", true},
};

} // namespace

TEST(HomeTexts, EachSessionStateShowsItsTextsColoursAndPillState)
{
    // A fixed clock, so every session line that is shown can be compared with one literal.
    const QString clock = QStringLiteral("01:02:03");
    for (const StateCase& c : kStates) {
        // Rows have no names, so a failure is labelled with the row's expected status text.
        SCOPED_TRACE(c.status);
        // statusLine takes pinging before connected, unlike the row's field order.
        EXPECT_EQ(statusLine(c.busy, c.pinging, c.connected, c.count), QString::fromUtf8(c.status));
        EXPECT_EQ(statusDotColor(c.connected), c.dot);
        EXPECT_EQ(serversLine(c.count), QString::fromUtf8(c.servers));
        const std::optional<QString> session = sessionLine(c.connected, clock);
        EXPECT_EQ(session.has_value(), c.sessionShown);
        if (session) {
            EXPECT_EQ(*session, QStringLiteral("СЕССИЯ 01:02:03"));
        }
        EXPECT_EQ(pillLabel(c.busy, c.connected), QString::fromUtf8(c.label));
        EXPECT_EQ(pillAccessibleName(c.busy, c.connected), QString::fromUtf8(c.accessibleName));
        // The pill's enabled flag depends only on busy and pinging, so both pinging rows expect
        // false whether or not they are connected.
        EXPECT_EQ(pillEnabled(c.busy, c.pinging), c.enabled);
        // pillInk is fed the row's expected flag, so the ink is checked even when pillEnabled is
        // wrong.
        EXPECT_EQ(pillInk(c.enabled), c.enabled ? Theme::kPillInk : Theme::kPillInkDisabled);
        EXPECT_EQ(pillMark(c.busy), c.busy ? PillMark::Spinner : PillMark::Power);
    }
}

TEST(HomeTexts, CountsTakeTheirRussianForm)
{
    struct CountCase {
        qsizetype count;
        const char* servers;
        const char* connecting;
    };
    // The counts cover the Russian plural forms: 1 and 21 take one form, 2, 4 and 22 another, 5
    // and 5000 the third, while 11, 14 and 111 check that the teens take the third form despite
    // their last digit.
    for (const CountCase& c : {CountCase{1, "AUTO · 1 узел", "АВТОПИНГ · 1 УЗЕЛ"},
                               CountCase{2, "AUTO · 2 узла", "АВТОПИНГ · 2 УЗЛА"},
                               CountCase{4, "AUTO · 4 узла", "АВТОПИНГ · 4 УЗЛА"},
                               CountCase{5, "AUTO · 5 узлов", "АВТОПИНГ · 5 УЗЛОВ"},
                               CountCase{11, "AUTO · 11 узлов", "АВТОПИНГ · 11 УЗЛОВ"},
                               CountCase{14, "AUTO · 14 узлов", "АВТОПИНГ · 14 УЗЛОВ"},
                               CountCase{21, "AUTO · 21 узел", "АВТОПИНГ · 21 УЗЕЛ"},
                               CountCase{22, "AUTO · 22 узла", "АВТОПИНГ · 22 УЗЛА"},
                               CountCase{111, "AUTO · 111 узлов", "АВТОПИНГ · 111 УЗЛОВ"},
                               CountCase{5000, "AUTO · 5000 узлов", "АВТОПИНГ · 5000 УЗЛОВ"}}) {
        EXPECT_EQ(serversLine(c.count), QString::fromUtf8(c.servers));
        // Busy alone selects the connecting status line, which carries the same count in capitals.
        EXPECT_EQ(statusLine(true, false, false, c.count), QString::fromUtf8(c.connecting));
    }
}

TEST(HomeTexts, PulseStaysWithinItsBounds)
{
    // Samples run from -0.1 to 1.1 in steps of 0.01, so values outside 0 to 1 must also keep
    // opacity and scale in bounds, with 1e-9 allowed for rounding.
    for (int i = -10; i <= 110; ++i) {
        const PulseLook look = pulseLook(i / 100.0);
        EXPECT_GE(look.opacity, 0.58 - 1e-9);
        EXPECT_LE(look.opacity, 0.80 + 1e-9);
        EXPECT_GE(look.scale, 0.94 - 1e-9);
        EXPECT_LE(look.scale, 1.02 + 1e-9);
    }
    // The ends are hit exactly: 0 gives the low opacity and scale, 1 the high ones.
    EXPECT_DOUBLE_EQ(pulseLook(0).opacity, 0.58);
    EXPECT_DOUBLE_EQ(pulseLook(1).opacity, 0.80);
    EXPECT_DOUBLE_EQ(pulseLook(0).scale, 0.94);
    EXPECT_DOUBLE_EQ(pulseLook(1).scale, 1.02);
}

TEST(HomeTexts, PingLabelColourAndResultLine)
{
    EXPECT_EQ(pingLabel(false), QStringLiteral("ПРОВЕРИТЬ ПИНГ"));
    EXPECT_EQ(pingLabel(true), QStringLiteral("ПРОВЕРЯЮ…"));
    EXPECT_EQ(pingLabelColor(true), 0xFF363631u);
    EXPECT_EQ(pingLabelColor(false), 0xFFB4B4AEu);
    EXPECT_EQ(pingResultLine(false, 87), QStringLiteral("87 мс"));
    // Absent while the glass turns, and when there is no time at all.
    EXPECT_EQ(pingResultLine(true, 87), std::nullopt);
    EXPECT_EQ(pingResultLine(false, std::nullopt), std::nullopt);
    // Zero is a real time and is shown; only nullopt hides the line.
    EXPECT_EQ(pingResultLine(false, 0), QStringLiteral("0 мс"));
}
