// The real window on a real X server (Xvfb, with Mesa's software OpenGL): each page and
// the latency dialog are grabbed into PNGs in the build folder for people to look at,
// and a few coarse probes check what must hold on every machine.

#include "app/main_shell.h"
#include "app/main_shell_state.h"
#include "model/store.h"
#include "platform/errors.h"
#include "run_task.h"
#include "temp_data_dir.h"
#include "ui/app_theme.h"
#include "ui/background/home_video_background.h"
#include "ui/fonts.h"
#include "ui/glass/liquid_glass_surface.h"
#include "ui/theme.h"
#include "ui/window/desktop_shell.h"
#include "ui/window/icon_button.h"
#include "ui/window/notification_bar.h"
#include "ui/window/shell_page.h"
#include "xray/node_ping_results_holder.h"
#include "xray/node_ping_scanner.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QString shotPath(const QString& name)
{
    const QString folder = QStringLiteral(ZYKVORN_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

AppSettings sampleSettings()
{
    AppSettings settings;
    settings.profiles.clear();
    for (int i = 1; i <= 12; ++i) {
        settings.profiles.append(
            VlessProfile{.name = QStringLiteral("Узел %1").arg(i),
                         .server = QStringLiteral("node%1.example.net").arg(i),
                         .uuid = QStringLiteral("00000000-0000-4000-8000-00000000000%1").arg(i % 10),
                         .network = QStringLiteral("tcp"),
                         .source = QStringLiteral("Основная подписка"),
                         .subscriptionGroupId = QStringLiteral("group-main-000000000")});
    }
    settings.profiles.append(VlessProfile{.server = QStringLiteral("backup.example.org"),
                                          .uuid = QStringLiteral("11111111-1111-4111-8111-111111111111"),
                                          .subscriptionGroupId = QStringLiteral("group-backup-0000000")});
    settings.selectedSubscriptionId = QStringLiteral("group-main-000000000");
    // The main group came from a subscription address: the picker offers to fetch it again.
    settings.subscriptionSources = {
        {.groupId = QStringLiteral("group-main-000000000"),
         .address = QStringLiteral("https://sub.example.net/s/TOKEN-NOT-SHOWN"),
         .refreshedAt = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600),
         .facts = {
             .usage =
                 SubscriptionUsage{.upload = 7516192768,
                                   .download = 59914793779,
                                   .total = 107374182400,
                                   .expire = QDateTime::currentDateTimeUtc().addDays(300).toSecsSinceEpoch()},
             .title = QStringLiteral("Основная подписка")}}};
    settings.directDomains = {QStringLiteral("example.com"), QStringLiteral("intranet.local"),
                              QStringLiteral("bank.example.ru")};
    return settings;
}

class WindowScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fonts::registerAll();
        Store::saveNow(sampleSettings());
        state = std::make_unique<MainShellState>(&shell);
        shell.attach(*state);
        shell.window().applyWindowOptions();
        shell.window().present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
        QTest::qWait(1500);
    }

    QImage grabWindow(const QString& name)
    {
        QImage image = shell.window().grab().toImage();
        image.save(shotPath(name));
        return image;
    }

    TempDataDir data;
    MainShell shell;
    std::unique_ptr<MainShellState> state;
};

TEST_F(WindowScreenshots, HomeAndSettingsPages)
{
    const QImage home = grabWindow(QStringLiteral("home.png"));
    ASSERT_EQ(home.size(), QSize(760, 580) * home.devicePixelRatio());
    // Outside the card: the page frame. The card's corner is rounded off.
    EXPECT_EQ(home.pixel(0, 0), Theme::kPageBackground);
    EXPECT_EQ(home.pixel(Theme::kWindow.cardInset + 1, Theme::kWindow.cardInset + 1), Theme::kPageBackground);

    auto* navigation = shell.shell().findChild<IconButton*>(QStringLiteral("navigation-button"));
    ASSERT_TRUE(navigation);
    QTest::mouseClick(navigation, Qt::LeftButton);
    QTest::qWait(600);
    ASSERT_EQ(state->pageIndex(), 1);
    const QImage settings = grabWindow(QStringLiteral("settings.png"));
    EXPECT_EQ(settings.pixel(0, 0), Theme::kPageBackground);

    QTest::mouseClick(navigation, Qt::LeftButton);
    QTest::qWait(600);
    grabWindow(QStringLiteral("home-again.png"));
}

TEST_F(WindowScreenshots, LatencyDialogDuringAndAfterAScan)
{
    QList<NodePingResult> results =
        NodePingResultsHolder::checking(state->settings().usableSelectedProfiles());
    auto holder = std::make_shared<NodePingResultsHolder>(results);
    emit state->latencyDialogRequested(holder, QStringLiteral("Основная подписка"));
    QTest::qWait(400);
    auto* dialog = shell.shell().card()->findChild<QWidget*>(QStringLiteral("node-ping-results-dialog"));
    ASSERT_TRUE(dialog);
    grabWindow(QStringLiteral("latency-checking.png"));

    results[0] = NodePingResult{results[0].profile, 0, 95, NodePingStatus::reachable};
    results[2] = NodePingResult{results[2].profile, 2, 120, NodePingStatus::reachable};
    results[3] = NodePingResult{results[3].profile, 3, std::nullopt, NodePingStatus::failed};
    holder->set(NodePingScanner::sorted(results));
    QTest::qWait(200);
    const QImage ranked = grabWindow(QStringLiteral("latency-ranked.png"));
    // The page under the dialog is dimmed: darker than the page colour at the card's edge.
    EXPECT_LT(qGray(ranked.pixel(20, 300)), qGray(Theme::kPageBackground));
    // The dimming keeps to the card's rounded shape: its corners stay the light frame.
    const int inset = Theme::kWindow.cardInset;
    EXPECT_EQ(ranked.pixel(inset + 1, inset + 1), Theme::kPageBackground);
    EXPECT_EQ(ranked.pixel(ranked.width() - inset - 2, ranked.height() - inset - 2), Theme::kPageBackground);
}

TEST_F(WindowScreenshots, TheFocusRingFromTheKeyboard)
{
    auto* navigation = shell.shell().findChild<IconButton*>(QStringLiteral("navigation-button"));
    ASSERT_TRUE(navigation);
    shell.window().setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 10 && QApplication::focusWidget() != navigation; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), navigation);
    QTest::qWait(300);
    const QImage home = grabWindow(QStringLiteral("focus-ring-home.png"));
    const QPoint edge = navigation->mapTo(&shell.window(), QPoint(1, navigation->height() / 2));
    EXPECT_LT(QColor(home.pixel(edge)).lightness(), 60);

    // Opened from the keyboard, the settings page starts at its link input, ringed too.
    QTest::keyClick(navigation, Qt::Key_Space);
    QTest::qWait(600);
    ASSERT_EQ(state->pageIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("link-input"));
    grabWindow(QStringLiteral("focus-ring-settings.png"));
}

TEST_F(WindowScreenshots, AResizedWindow)
{
    shell.window().setGeometry(QRect(shell.window().pos(), QSize(1000, 700)));
    QTest::qWait(600);
    const QImage wide = grabWindow(QStringLiteral("resized-home.png"));
    ASSERT_EQ(wide.size(), QSize(1000, 700) * wide.devicePixelRatio());
    EXPECT_EQ(wide.pixel(Theme::kWindow.cardInset + 1, Theme::kWindow.cardInset + 1), Theme::kPageBackground);
    shell.window().setGeometry(QRect(shell.window().pos(), Theme::kWindow.minimum));
    QTest::qWait(600);
    grabWindow(QStringLiteral("resized-minimum.png"));
}

// On X11 the window hears from the X server that another window covers it: the video and
// the animations stop until it shows again.
TEST_F(WindowScreenshots, CoveredByAnotherWindowItStopsAndGoesOnWhenUncovered)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.window().exposed(); }, 3000));
    HomeVideoBackground* background = shell.shell().findChild<HomeVideoBackground*>();
    ASSERT_TRUE(background);
    EXPECT_FALSE(background->paused());

    QWidget cover;
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    cover.setGeometry(shell.window().geometry().adjusted(-20, -20, 20, 20));
    cover.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.window().exposed(); }, 5000));
    EXPECT_TRUE(background->paused());

    cover.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.window().exposed(); }, 5000));
    EXPECT_FALSE(background->paused());
}

TEST_F(WindowScreenshots, NotificationsShortAndLongStayClearOfTheDock)
{
    NotificationBar* bar = shell.shell().notifications();
    QWidget* page = shell.shell().page();
    ASSERT_TRUE(bar && page);
    // The dock's glass panel begins this far above the bottom of the page.
    const int dockTop =
        page->mapTo(&shell.window(), QPoint(0, page->height() - Theme::kDock.margin - Theme::kDock.height))
            .y();
    const auto clearOfDock = [&] {
        return bar->mapTo(&shell.window(), QPoint(0, bar->height())).y() <= dockTop;
    };

    emit state->notificationRequested(QStringLiteral("Xray принял конфигурацию."));
    QTest::qWait(200);
    grabWindow(QStringLiteral("notification-short.png"));
    EXPECT_EQ(bar->lines().size(), 1);
    EXPECT_TRUE(clearOfDock());

    QTest::mouseClick(bar, Qt::LeftButton);
    emit state->notificationRequested(QStringLiteral(
        "Не удалось подключиться: Порт 127.0.0.1:17809 (HTTP) занят другой программой. Закрой её или "
        "освободи порт и подключись снова. Программы, которые держат порт, видны в списке "
        "процессов; после их закрытия нажми «Подключить» ещё раз, и Zykvorn попробует "
        "снова занять оба порта."));
    QTest::qWait(200);
    grabWindow(QStringLiteral("notification-long.png"));
    EXPECT_TRUE(bar->lines().join(u' ').endsWith(QStringLiteral("снова занять оба порта."))) << "read whole";
    EXPECT_TRUE(clearOfDock());
}

// The "Система" section at the end of the settings page, one switch on.
TEST_F(WindowScreenshots, TheSystemSwitchesAtTheEndOfTheSettingsPage)
{
    state->setRussianSitesDirect(true);
    auto* navigation = shell.shell().findChild<IconButton*>(QStringLiteral("navigation-button"));
    ASSERT_TRUE(navigation);
    QTest::mouseClick(navigation, Qt::LeftButton);
    QTest::qWait(600);
    QWidget* page = shell.shell().page();
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("settings-scroll"));
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::qWait(300);
    grabWindow(QStringLiteral("settings-system.png"));
    const QRect window = shell.window().rect();
    for (const char* name : {"close-to-tray-switch", "login-start-switch", "connect-at-start-switch",
                             "russian-sites-direct-switch"}) {
        auto* row = page->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(row) << name;
        EXPECT_TRUE(window.contains(QRect(row->mapTo(&shell.window(), QPoint()), row->size()))) << name;
        EXPECT_EQ(row->isChecked(), std::string_view(name) == "russian-sites-direct-switch") << name;
    }
}

// On the settings page the controls reach down to the bottom: the page ends above the
// message, so the configuration check it reports on stays in sight and in reach.
TEST_F(WindowScreenshots, OnTheSettingsPageTheMessageCoversNoControl)
{
    auto* navigation = shell.shell().findChild<IconButton*>(QStringLiteral("navigation-button"));
    ASSERT_TRUE(navigation);
    QTest::mouseClick(navigation, Qt::LeftButton);
    QTest::qWait(600);
    ASSERT_EQ(state->pageIndex(), 1);
    QWidget* page = shell.shell().page();
    auto* check = page->findChild<QWidget*>(QStringLiteral("check-config-action"));
    ASSERT_TRUE(check);
    // The user scrolled down to the check and used it.
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("settings-scroll"));
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    NotificationBar* bar = shell.shell().notifications();
    const auto rectInWindow = [&](const QWidget* widget) {
        return QRect(widget->mapTo(&shell.window(), QPoint(0, 0)), widget->size());
    };

    // A refusal of the core as the configuration check shows it, and a message with a long path.
    const QStringList messages = {
        QStringLiteral("Xray отклонил конфигурацию: infra/conf: VLESS users: invalid user id (…tag node-1 > "
                       "infra/conf: failed to build outbound handler for protocol vless)"),
        QStringLiteral("Не удалось прочитать файл настроек /home/user/.config/ZykvornData/очень/длинный/путь/"
                       "к/папке/с/данными/пользователя/settings.json (нет доступа). Загружены настройки по "
                       "умолчанию; изменения не будут сохранены, чтобы не затереть этот файл.")};
    const QStringList shots = {QStringLiteral("notification-settings-check.png"),
                               QStringLiteral("notification-settings-long.png")};
    for (qsizetype i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(shots[i].toStdString());
        emit state->notificationRequested(messages[i]);
        QTest::qWait(300);
        ASSERT_EQ(bar->message(), messages[i]);
        grabWindow(shots[i]);
        // A path too long for one line is broken inside it: the words, not the spaces, count.
        EXPECT_EQ(bar->lines().join(QString()).remove(u' '), QString(messages[i]).remove(u' '))
            << "read whole";
        for (QWidget* control : page->findChildren<QWidget*>()) {
            if (!control->isVisible() || control->focusPolicy() == Qt::NoFocus)
                continue;
            // What shows of a control lies inside the scrolled area, which ends above the bar.
            const QRect shown = rectInWindow(control).intersected(rectInWindow(scroll->viewport()));
            EXPECT_FALSE(shown.intersects(rectInWindow(bar))) << control->objectName().toStdString();
        }
        const QRect checkShown = rectInWindow(check);
        EXPECT_LE(checkShown.bottom(), rectInWindow(bar).top()) << "the check stays in sight above the bar";
        // A click on the check reaches it, not the bar.
        EXPECT_EQ(
            shell.window().childAt(shell.window().mapFromGlobal(check->mapToGlobal(check->rect().center()))),
            check);
        QTest::mouseClick(bar, Qt::LeftButton);
    }
}

TEST_F(WindowScreenshots, AFailedSaveIsSaidInTheWindow)
{
    // settings.json has become a folder: nothing can be written in its place.
    QFile::remove(Store::settingsFile());
    QDir().mkpath(Store::settingsFile());
    state->settings().directDomains.append(QStringLiteral("added.example"));
    bool failed = false;
    try {
        TestSupport::runTask(state->save());
    } catch (const AppError&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    QTest::qWait(200);
    EXPECT_TRUE(
        shell.shell().notifications()->message().startsWith(QStringLiteral("Настройки не сохранены: ")));
    grabWindow(QStringLiteral("notification-save-failed.png"));
}

// What the provider says of the active subscription, on the home screen and in the
// picker (its list open too), as it is and once it calls for attention.
TEST_F(WindowScreenshots, TheSubscriptionsTrafficAndEnd)
{
    const auto show = [this](const QString& look) {
        state->setPageIndex(0);
        QTest::qWait(700);
        grabWindow(QStringLiteral("subscription-home-%1.png").arg(look));
        state->setPageIndex(1);
        QTest::qWait(700);
        auto* picker = shell.shell().findChild<QWidget*>(QStringLiteral("subscription-group-picker"));
        if (!picker) {
            ADD_FAILURE() << "no picker";
            return;
        }
        picker->grab().save(shotPath(QStringLiteral("subscription-picker-%1.png").arg(look)));
        auto* combo = picker->findChild<QComboBox*>(QStringLiteral("subscription-group-combo"));
        combo->showPopup();
        QTest::qWait(300);
        // The list is a window of its own.
        combo->view()->window()->grab().save(
            shotPath(QStringLiteral("subscription-picker-list-%1.png").arg(look)));
        combo->hidePopup();
    };
    show(QStringLiteral("normal"));

    SubscriptionUsage& usage = *state->settings().subscriptionSources[0].facts.usage;
    usage.expire = QDateTime::currentDateTimeUtc().addDays(3).toSecsSinceEpoch() - 60;
    emit state->changed();
    show(QStringLiteral("ending"));

    usage.expire = QDateTime::currentDateTimeUtc().addDays(-1).toSecsSinceEpoch();
    usage.download = usage.total;
    emit state->changed();
    show(QStringLiteral("ended"));
}

TEST_F(WindowScreenshots, GlassPanelsRunTheShader)
{
    const auto panels = shell.shell().findChildren<LiquidGlassSurface*>();
    ASSERT_EQ(panels.size(), 2);
    for (LiquidGlassSurface* panel : panels) {
        EXPECT_TRUE(QTest::qWaitFor([panel] { return panel->showsShader(); }, 5000))
            << panel->objectName().toStdString();
        panel->grab().save(shotPath(panel->objectName() + QStringLiteral(".png")));
    }
}

} // namespace
