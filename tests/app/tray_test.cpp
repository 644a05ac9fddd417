// The tray: what its model makes of the session's states, its menu's actions against the
// stand-in core, and the icon's view of the values.

#include "app/main_shell_state.h"
#include "app/tray_model.h"
#include "fake_window.h"
#include "fake_wininet.h"
#include "model/store.h"
#include "run_task.h"
#include "temp_data_dir.h"
#include "ui/window/tray_icon.h"
#include "xray/config_builder.h"
#include "xray_test_stand.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

VlessProfile node(const QString& server, const QString& group, const QString& source = {})
{
    return VlessProfile{.name = server,
                        .server = server,
                        .uuid = QStringLiteral("11111111-2222-3333-4444-555555555555"),
                        .network = QStringLiteral("tcp"),
                        .realityEnabled = false,
                        .tlsEnabled = false,
                        .source = source,
                        .subscriptionGroupId = group};
}

// One row of the state table: a session fed to TrayModel::valuesOf and the status, tooltip, power
// label and enabled flag it must yield. name becomes the suffix of the generated test's name.
struct StateCase {
    const char* name;
    TraySession session;
    TrayStatus status;
    const char* tooltip;
    const char* power;
    // One flag checks both powerEnabled and pingEnabled, so each row expects the two actions to be
    // on or off together.
    bool enabled;
};

class TrayStates : public ::testing::TestWithParam<StateCase> {};

// Runs each row against settings with one profile whose source is set, so every expected tooltip
// carries that source as its group line.
TEST_P(TrayStates, MarkTooltipAndMenuFollowTheSession)
{
    const StateCase& c = GetParam();
    AppSettings settings;
    settings.profiles = {node("a.test", QStringLiteral("group-a"), QStringLiteral("https://sub.example/…"))};
    const TrayValues values = TrayModel::valuesOf(c.session, settings);
    EXPECT_EQ(values.status, c.status);
    EXPECT_EQ(values.tooltip, QString::fromUtf8(c.tooltip));
    EXPECT_EQ(values.powerLabel, QString::fromUtf8(c.power));
    EXPECT_EQ(values.powerEnabled, c.enabled);
    EXPECT_EQ(values.pingEnabled, c.enabled);
}

// The power label follows connected alone. busy turns both actions off, and connected plus busy
// reads as disconnecting. pinging while connected also turns them off, but the status stays
// Connected. Only connected rows add the session-clock line, and the last row leaves sessionClock
// unset yet expects 00:00:00.
INSTANTIATE_TEST_SUITE_P(
    Table, TrayStates,
    ::testing::Values(StateCase{"Idle",
                                {},
                                TrayStatus::Disconnected,
                                "Zykvorn — отключено\nГруппа: https://sub.example/…",
                                "Подключить",
                                true},
                      StateCase{"Connecting",
                                {.busy = true},
                                TrayStatus::Busy,
                                "Zykvorn — подключение…\nГруппа: https://sub.example/…",
                                "Подключить",
                                false},
                      StateCase{"Connected",
                                {.connected = true, .sessionClock = QStringLiteral("01:02:03")},
                                TrayStatus::Connected,
                                "Zykvorn — подключено\nГруппа: https://sub.example/…\nВ сети: 01:02:03",
                                "Отключить",
                                true},
                      StateCase{"Disconnecting",
                                {.connected = true, .busy = true},
                                TrayStatus::Busy,
                                "Zykvorn — отключение…\nГруппа: https://sub.example/…",
                                "Отключить",
                                false},
                      StateCase{"Failed",
                                {.failed = true},
                                TrayStatus::Failed,
                                "Zykvorn — ошибка подключения\nГруппа: https://sub.example/…",
                                "Подключить",
                                true},
                      StateCase{"CheckingWhileConnected",
                                {.connected = true, .pinging = true},
                                TrayStatus::Connected,
                                "Zykvorn — подключено\nГруппа: https://sub.example/…\nВ сети: 00:00:00",
                                "Отключить",
                                false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Groups come out in profile order, one submenu item per subscription group, each holding the id,
// a label and an active flag.
TEST(TrayValues, GroupsAreTheSubmenuWithTheActiveOneMarked)
{
    AppSettings settings;
    // The first profile has no source, so its expected label is the prefix plus the id's first six
    // characters. The second keeps its 60-character source whole in the submenu item.
    settings.profiles = {node("a.test", QStringLiteral("AbCdEfGhIj")),
                         node("b.test", QStringLiteral("group-b"), QString(60, u'д'))};
    TrayValues values = TrayModel::valuesOf({}, settings);
    // With no subscription chosen yet, the test expects the second group to be the one marked
    // active.
    ASSERT_EQ(values.groups.size(), 2);
    EXPECT_EQ(values.groups[0],
              (TrayGroupItem{QStringLiteral("AbCdEfGhIj"), QStringLiteral("Подписка · AbCdEf"), false}));
    EXPECT_EQ(values.groups[1], (TrayGroupItem{QStringLiteral("group-b"), QString(60, u'д'), true}));
    // A long label is cut in the tooltip and the submenu's title, whose room is small.
    EXPECT_EQ(values.groupsTitle, QStringLiteral("Группа: ") + QString(47, u'д') + u'…');

    // Choosing the first group by its id moves the mark to it, and the title then shows that
    // group's built label.
    settings.selectSubscription(QStringLiteral("AbCdEfGhIj"));
    values = TrayModel::valuesOf({}, settings);
    EXPECT_TRUE(values.groups[0].active);
    EXPECT_FALSE(values.groups[1].active);
    EXPECT_EQ(values.groupsTitle, QStringLiteral("Группа: Подписка · AbCdEf"));
}

// The menu's actions against the real session: the stand-in core, curl and the registry's
// stand-ins.
class TrayActions : public ::testing::Test {
protected:
    // The registry starts with ProxyEnable at 0x0, and the settings hold two groups with group-1
    // active. They are saved before MainShellState is built, and the model is made last, on the
    // finished state.
    TrayActions()
        : stand(ConfigBuilder::connectivityCheckUrl)
    {
        tools.setRegistry({{"ProxyEnable", "REG_DWORD", "0x0"}});
        AppSettings settings;
        settings.profiles = {node("one.test", QStringLiteral("group-1")),
                             node("two.test", QStringLiteral("group-2"))};
        settings.selectSubscription(QStringLiteral("group-1"));
        Store::saveNow(settings);
        state = std::make_unique<MainShellState>(&window);
        // With a 300 ms settle time, the connect and quit below finish well within their waits.
        state->setSettleTime(300ms);
        QCoreApplication::processEvents();
        // The callback counts each request to bring the window forward, and the test reads shown
        // after checkPing and showWindow.
        model = std::make_unique<TrayModel>(*state, [this] { ++shown; });
    }

    // Members are destroyed in reverse order, so the model goes before the state, and the state
    // goes before the window it points to and the data directory.
    TempDataDir data;
    XrayTestStand stand;
    FakeWinInet tools;
    FakeWindow window;
    std::unique_ptr<MainShellState> state;
    std::unique_ptr<TrayModel> model;
    int shown = 0;
};

// One session runs through connect, group change, latency check, show and quit, each through the
// model's actions only.
TEST_F(TrayActions, PowerGroupsPingAndQuitReachTheSession)
{
    // Connect; a second press while the connect runs does nothing, as on the pill.
    model->togglePower();
    ASSERT_TRUE(state->busy());
    EXPECT_EQ(model->values().status, TrayStatus::Busy);
    // This press lands while busy is still set and must be ignored. The log then holds exactly one
    // auto-select line, which shows only one connect ran.
    model->togglePower();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->busy(); }, 15000));
    ASSERT_TRUE(state->connected()) << state->log().toStdString();
    EXPECT_EQ(state->log().count(QStringLiteral("Автовыбор по реальному ping")), 1);
    EXPECT_EQ(model->values().status, TrayStatus::Connected);
    // Entry 0 is the ProxyEnable value set up in the fixture; a finished connect turns it from 0x0
    // to 0x1.
    EXPECT_EQ(tools.registry()[0].data, QStringLiteral("0x1"));

    // Another group becomes the active one.
    model->selectGroup(QStringLiteral("group-2"));
    EXPECT_EQ(state->settings().activeSubscriptionId(), QStringLiteral("group-2"));
    EXPECT_TRUE(model->values().groups[1].active);

    // The latency check opens its dialog in the window, which comes forward first.
    model->checkPing();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(state->pinging());
    EXPECT_FALSE(model->values().powerEnabled);
    // Power is disabled while pinging, so this press must leave the connection up.
    model->togglePower();
    EXPECT_TRUE(state->connected()) << "no disconnect during the check";
    // The check gets twice the connect's wait, 30 s against 15 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->pinging(); }, 30000));

    model->showWindow();
    EXPECT_EQ(shown, 2);

    // Quit: the whole close sequence, proxy back and the window closed.
    model->quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.closeCount == 1; }, 15000));
    EXPECT_FALSE(state->connected());
    EXPECT_EQ(tools.registry()[0].data, QStringLiteral("0x0"));
}

// The icon's view: the state's mark over the product's icon, and a menu that shows the
// values and calls back.
TEST(TrayIconView, MarksTheStateAndItsMenuCallsBack)
{
    // A single-colour 32×32 source, so any of its pixels can stand for the whole when compared
    // with the marked icon.
    QImage product(32, 32, QImage::Format_ARGB32);
    product.fill(QColor(0x10, 0x20, 0xC0));
    for (TrayStatus status :
         {TrayStatus::Disconnected, TrayStatus::Busy, TrayStatus::Connected, TrayStatus::Failed}) {
        const QImage icon = TrayIcon::markedIcon(product, status);
        // The marked icon is larger than the source, since (52,52) is read from it. The mark's
        // colour sits there, while (8,8) still shows the source colour.
        EXPECT_EQ(icon.pixel(52, 52), TrayIcon::markColor(status));
        EXPECT_EQ(icon.pixel(8, 8), product.pixel(0, 0)) << "the icon itself stays";
    }
    // Four distinct colours: no two statuses share a mark.
    EXPECT_EQ(
        QSet<QRgb>({TrayIcon::markColor(TrayStatus::Disconnected), TrayIcon::markColor(TrayStatus::Busy),
                    TrayIcon::markColor(TrayStatus::Connected), TrayIcon::markColor(TrayStatus::Failed)})
            .size(),
        4);

    QStringList called;
    // Each callback appends a tag, so the list records which actions fired and in what order. The
    // group callback appends the id it is given.
    TrayIcon tray(product, {.onShowWindow = [&] { called << QStringLiteral("show"); },
                            .onTogglePower = [&] { called << QStringLiteral("power"); },
                            .onCheckPing = [&] { called << QStringLiteral("ping"); },
                            .onSelectGroup = [&](const QString& id) { called << id; },
                            .onQuit = [&] { called << QStringLiteral("quit"); }});
    tray.apply({.status = TrayStatus::Busy,
                .tooltip = QStringLiteral("Zykvorn — подключение…"),
                .powerLabel = QStringLiteral("Подключить"),
                .powerEnabled = false,
                .pingEnabled = false,
                .groupsTitle = QStringLiteral("Группа: Ключ · AbCdEf"),
                .groups = {{QStringLiteral("g1"), QStringLiteral("Первая"), false},
                           {QStringLiteral("g2"), QStringLiteral("Вторая"), true}}});
    QStringList texts;
    QList<QAction*> entries;
    // Separators are skipped so indices follow the visible items: 0 show, 1 power, 2 ping, 3 the
    // groups submenu, 4 quit.
    for (QAction* action : tray.menu()->actions()) {
        if (action->isSeparator())
            continue;
        texts << action->text();
        entries << action;
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Показать окно"), QStringLiteral("Подключить"),
                                  QStringLiteral("Проверить задержку"),
                                  QStringLiteral("Группа: Ключ · AbCdEf"), QStringLiteral("Выход")}));
    // powerEnabled and pingEnabled set to false must disable the power and ping entries.
    EXPECT_FALSE(entries[1]->isEnabled());
    EXPECT_FALSE(entries[2]->isEnabled());
    // The submenu holds one checkable item per group, checked where the group is active.
    const QList<QAction*> groups = entries[3]->menu()->actions();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_FALSE(groups[0]->isChecked());
    EXPECT_TRUE(groups[1]->isChecked());

    // Triggering show, quit and then the first group must produce show, quit and g1. That shows
    // the group item passes its id, not its label.
    for (QAction* entry : {entries[0], entries[4], groups[0]})
        entry->trigger();
    EXPECT_EQ(called, (QStringList{QStringLiteral("show"), QStringLiteral("quit"), QStringLiteral("g1")}));
}

} // namespace
