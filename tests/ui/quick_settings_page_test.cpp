// The settings page on the offscreen platform as a view: what it shows of the values it is
// given, in order and in its look, and which operation each control hands on, with what.
// What the operations do to the settings is the session controller's, tested there.

#include "model/app_settings.h"
#include "platform/system_proxy_facility.h"
#include "ui/settings/domain_chip.h"
#include "ui/settings/group_removal_confirmation.h"
#include "ui/settings/quick_settings_page.h"
#include "ui/settings/setting_switch.h"
#include "ui/settings/small_action.h"
#include "ui/settings/subscription_group_picker.h"
#include "ui/theme.h"
#include "ui/widgets/elided_line.h"
#include "ui/window/icon_button.h"
#include "ui_test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using UiTest::node;
using UiTest::waitFor;
using namespace std::chrono_literals;

// Stands where the window's card is: the page's background colour behind the page.
class Host : public QWidget {
public:
    // Matches open's default size.
    Host() { resize(748, 496); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A solid page colour, so grabs show whether the transparent page lets it through.
        QPainter(this).fillRect(rect(), QColor::fromRgba(Theme::kPageBackground));
    }
};

// Gives the suffix for recording a switch request, such as "tray on".
QString onOff(bool on)
{
    return on ? QStringLiteral(" on") : QStringLiteral(" off");
}

class SettingsPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UiTest::registerFonts(); }

    // The page's operations, recorded; an import ends when the test says so.
    void open(QSize size = QSize(748, 496))
    {
        host = std::make_unique<Host>();
        host->resize(size);
        page = new QuickSettingsPage(
            {.onImport = [this](QString text) -> QCoro::Task<bool> {
                 imported << text;
                 while (!importSaved.has_value())
                     co_await QCoro::sleepFor(5ms);
                 co_return *std::exchange(importSaved, std::nullopt);
             },
             .onAddDomain = [this](const QString& typed) -> std::optional<QString> {
                 added << typed;
                 // nullopt means the domain is taken, and a string is the refusal the page must
                 // show.
                 return addRefusal;
             },
             .onRemoveDomain = [this](const QString& domain) { removed << domain; },
             .onSelectGroup = [this](const QString& id) { selected << id; },
             .onRefreshGroup = [this](const QString& id) { refreshed << id; },
             .onRemoveGroup = [this](const QString& id) { removedGroups << id; },
             .onCheckConfig = [this] { ++checks; },
             .onCloseToTray = [this](bool on) { switched << QStringLiteral("tray") + onOff(on); },
             .onLoginStart = [this](bool on) { switched << QStringLiteral("login") + onOff(on); },
             .onConnectAtStart = [this](bool on) { switched << QStringLiteral("start") + onOff(on); },
             .onRussianSitesDirect = [this](bool on) { switched << QStringLiteral("ru") + onOff(on); }},
            host.get());
        // The page fills its host; later tests that resize the host set this again.
        page->setGeometry(host->rect());
        page->apply(inputs());
        host->show();
    }

    // Builds the page's inputs from settings plus the fixture's import and login fields. Tests
    // change those fields and call apply(inputs()) to push them to the page.
    ShellInputs inputs()
    {
        ShellInputs in;
        in.pageIndex = 1;
        in.settings = settingsValuesOf(settings);
        // The core version in the footer text matches the label the first test looks for.
        in.settings.footer = settingsFooterText(kSystemProxyBackendName, QStringLiteral("Xray core 26.3.27"));
        in.settings.importing = importing;
        in.settings.importError = importError;
        in.settings.importSummary = importSummary;
        in.settings.loginStart = loginStart;
        return in;
    }

    // A missing widget is reported with its name as a failure, and nullptr is returned.
    template <typename T> T* find(const char* name) const
    {
        T* widget = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QPlainTextEdit* linkInput() const { return find<QPlainTextEdit>("link-input"); }
    QLineEdit* domainInput() const { return find<QLineEdit>("domain-input"); }
    SmallAction* importAction() const { return find<SmallAction>("import-action"); }
    QLabel* errorLine() const { return find<QLabel>("import-error"); }
    QLabel* summaryLine() const { return find<QLabel>("import-summary"); }
    QLabel* domainError() const { return find<QLabel>("domain-error"); }
    SubscriptionGroupPicker* picker() const
    {
        return find<SubscriptionGroupPicker>("subscription-group-picker");
    }
    // Visibility is judged relative to the page, so it holds whether or not the host is on screen;
    // nullptr counts as not shown.
    bool shown(QWidget* widget) const { return widget && widget->isVisibleTo(page); }

    // Only chips that are not hidden are counted, so the result matches what the page shows.
    QList<DomainChip*> chips() const
    {
        QList<DomainChip*> visible;
        for (DomainChip* chip : page->findChildren<DomainChip*>()) {
            if (!chip->isHidden())
                visible << chip;
        }
        return visible;
    }

    // Clicks 6 pixels in from the action's top-left corner, inside its area.
    void clickImport() { QTest::mouseClick(importAction(), Qt::LeftButton, {}, QPoint(6, 6)); }

    AppSettings settings;
    bool importing = false;
    std::optional<QString> importError;
    std::optional<QString> importSummary;
    QStringList imported;
    // The answer the pending import returns; set by the test and cleared by onImport once taken.
    std::optional<bool> importSaved;
    QStringList added;
    // nullopt accepts the next domain, and a string refuses it with that text.
    std::optional<QString> addRefusal;
    QStringList removed;
    QStringList selected;
    QStringList refreshed;
    QStringList removedGroups;
    int checks = 0;
    QStringList switched;
    // Passed as its own input, apart from settings.
    bool loginStart = false;
    std::unique_ptr<Host> host;
    // Owned by host as a child; the QPointer turns null if the page is deleted.
    QPointer<QuickSettingsPage> page;
};

TEST_F(SettingsPage, ShowsItsContentsInOrderWithTheirTexts)
{
    settings.profiles = {node(1, QStringLiteral("G"))};
    settings.directDomains = {QStringLiteral("example.com")};
    // The footer names the system proxy the client changes: the registry on Windows.
    Platform::overrideSystemProxyFacility(Platform::SystemProxyFacility::windowsRegistry);
    open(QSize(748, 1000));
    Platform::overrideSystemProxyFacility(std::nullopt);
    QStringList labels;
    // Collects the texts of visible labels; "1" is the count of the single direct domain.
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->isVisibleTo(page))
            labels << label->text();
    }
    for (const char* text :
         {"ПОДКЛЮЧЕНИЕ", "Узлы подписки.",
          "HTTPS-подписки Kwoz/Yuxo или VLESS. Поддерживаемые узлы сохраняются все; авто-выбор "
          "проверяет задержку при подключении.",
          "Домены напрямую", "1",
          "Системный прокси Windows · Xray core 26.3.27 · без каталога местоположений"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(linkInput()->placeholderText(), QStringLiteral("https://…/sub   или   vless://…"));
    EXPECT_EQ(domainInput()->placeholderText(), QStringLiteral("example.com"));
    EXPECT_EQ(importAction()->label(), QStringLiteral("ИМПОРТИРОВАТЬ"));
    EXPECT_EQ(find<SmallAction>("check-config-action")->label(), QStringLiteral("ПРОВЕРИТЬ КОНФИГ XRAY"));
    EXPECT_EQ(find<ElidedLine>("active-server-line")->text(),
              QStringLiteral("node1.example:443 · VLESS TCP REALITY"));
    EXPECT_FALSE(shown(errorLine()));
    EXPECT_FALSE(shown(summaryLine()));

    // Top to bottom in the order of the page.
    const QList<QWidget*> order = {picker(),
                                   linkInput(),
                                   importAction(),
                                   find<QWidget>("active-server-line"),
                                   domainInput(),
                                   find<QWidget>("domain-chips"),
                                   find<QWidget>("settings-footer"),
                                   find<QWidget>("check-config-action")};
    // Each widget's top lies strictly below the one before it.
    for (qsizetype i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->mapTo(page, QPoint()).y(), order[i]->mapTo(page, QPoint()).y()) << i;

    // One centred column of limited width.
    const QRect link =
        QRect(linkInput()->parentWidget()->mapTo(page, QPoint()), linkInput()->parentWidget()->size());
    EXPECT_LE(link.width(), Theme::kSettingsPage.columnWidth);
    EXPECT_LE(std::abs(link.center().x() - page->width() / 2), 1);

    // Space on the focused action hands on one configuration check.
    find<SmallAction>("check-config-action")->setFocus();
    QTest::keyClick(find<SmallAction>("check-config-action"), Qt::Key_Space);
    EXPECT_EQ(checks, 1);
}

// "Система": a heading and four switches after the configuration check, each showing the
// value it is given and asking for the other on a click or Space, never turning itself.
TEST_F(SettingsPage, TheSystemSwitchesShowTheirValuesAndAskForTheOther)
{
    settings.connectAtStart = true;
    // The expected states are tray off (the default), login on, start on, and direct Russian sites
    // off.
    loginStart = true;
    open();
    const char* names[] = {"close-to-tray-switch", "login-start-switch", "connect-at-start-switch",
                           "russian-sites-direct-switch"};
    QList<SettingSwitch*> switches;
    for (const char* name : names)
        switches << find<SettingSwitch>(name);
    EXPECT_EQ(switches[0]->text(), QStringLiteral("Сворачивать в трей при закрытии"));
    EXPECT_EQ(switches[1]->text(), QStringLiteral("Запускать при входе в систему"));
    EXPECT_EQ(switches[2]->text(), QStringLiteral("Подключаться при запуске"));
    EXPECT_EQ(switches[3]->text(), QStringLiteral("Российские сайты напрямую"));
    EXPECT_EQ((QList<bool>{switches[0]->isChecked(), switches[1]->isChecked(), switches[2]->isChecked(),
                           switches[3]->isChecked()}),
              (QList<bool>{false, true, true, false}));
    QLabel* heading = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Система"))
            heading = label;
    }
    ASSERT_NE(heading, nullptr);
    const auto top = [this](QWidget* widget) { return widget->mapTo(page, QPoint()).y(); };
    EXPECT_GT(top(heading), top(find<QWidget>("check-config-action")));
    for (SettingSwitch* row : switches)
        EXPECT_GT(top(row), top(heading));

    // Each input asks for the opposite of the shown value: tray off to on, start on to off, and
    // direct sites off to on; login is left alone.
    QTest::mouseClick(switches[0], Qt::LeftButton);
    switches[2]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(switches[2], Qt::Key_Space);
    QTest::mouseClick(switches[3], Qt::LeftButton);
    EXPECT_EQ(switched,
              (QStringList{QStringLiteral("tray on"), QStringLiteral("start off"), QStringLiteral("ru on")}));
    EXPECT_FALSE(switches[0]->isChecked()) << "until the settings say so";
    EXPECT_TRUE(switches[2]->isChecked());

    // Only new values applied from outside turn the switches.
    settings.closeToTray = true;
    settings.connectAtStart = false;
    page->apply(inputs());
    EXPECT_TRUE(switches[0]->isChecked());
    EXPECT_FALSE(switches[2]->isChecked());
}

TEST_F(SettingsPage, IsTransparentAndLooksCalm)
{
    settings.profiles = {node(1, QStringLiteral("G1")), node(2, QStringLiteral("G2"))};
    // The first profile's group is given an address as its source.
    settings.profiles[0].source = QStringLiteral("https://sub.example");
    settings.directDomains = {QStringLiteral("example.com"), QStringLiteral("intranet.corp.example"),
                              QStringLiteral("*.local.example"), QStringLiteral("bank.example.org")};
    open();
    QImage bare(page->size(), QImage::Format_ARGB32_Premultiplied);
    bare.fill(Qt::transparent);
    // DrawChildren without the window background, over a transparent image, so any pixel the page
    // paints gets alpha. Zero alpha at both probes means the page paints no background there.
    page->render(&bare, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(bare.pixel(4, 4)), 0);
    EXPECT_EQ(qAlpha(bare.pixel(page->width() - 20, page->height() / 2)), 0);

    const QImage top = UiTest::grabAndSave(*host, QStringLiteral("settings_page"));
    // On the host, the top-left pixel is therefore the host's page colour.
    EXPECT_EQ(top.pixel(4, 4), Theme::kPageBackground);

    host->resize(748, 900);
    page->setGeometry(host->rect());
    UiTest::grabAndSave(*host, QStringLiteral("settings_page_full"));

    QComboBox* combo = picker()->comboBox();
    combo->showPopup();
    QWidget* popup = combo->view()->window();
    // The popup is grabbed only once it is visible.
    ASSERT_TRUE(waitFor([&] { return popup->isVisible(); }));
    UiTest::grabAndSave(*popup, QStringLiteral("settings_group_popup"));
    combo->hidePopup();
}

TEST_F(SettingsPage, TheImportGetsThePastedTextAndClearsItOnlyOnceItsServersAreSaved)
{
    open();
    linkInput()->setPlainText(UiTest::vlessLink(1));
    clickImport();
    // The pasted text is handed on once, unchanged.
    ASSERT_EQ(imported, QStringList{UiTest::vlessLink(1)});
    // Refused or not saved: the text stays, all the user has to try again with.
    importSaved = false;
    // Answering false ends the import. The wait lasts until onImport takes the answer, plus 20 ms
    // for the page to react before the text is checked.
    ASSERT_TRUE(waitFor([&] { return !importSaved.has_value(); }));
    QTest::qWait(20);
    EXPECT_EQ(linkInput()->toPlainText(), UiTest::vlessLink(1));

    clickImport();
    importSaved = true;
    // A saved import clears the field.
    ASSERT_TRUE(waitFor([&] { return linkInput()->toPlainText().isEmpty(); }));

    // A text changed while the import ran is the user's new text, and stays.
    linkInput()->setPlainText(UiTest::vlessLink(2));
    clickImport();
    // The text is replaced while the import is pending, and it must survive the saved answer.
    linkInput()->setPlainText(UiTest::vlessLink(3));
    importSaved = true;
    ASSERT_TRUE(waitFor([&] { return !importSaved.has_value(); }));
    QTest::qWait(20);
    EXPECT_EQ(linkInput()->toPlainText(), UiTest::vlessLink(3));
}

TEST_F(SettingsPage, TheImportsStateIsShownAsItIsGiven)
{
    open();
    importing = true;
    // With importing set, the action's label changes and it stays enabled, but a tap hands on
    // nothing.
    page->apply(inputs());
    EXPECT_TRUE(page->importing());
    EXPECT_EQ(importAction()->label(), QStringLiteral("ЗАГРУЖАЮ…"));
    EXPECT_TRUE(importAction()->isEnabled()) << "no control of the page is ever disabled";
    // A tap while the import runs starts no second one.
    clickImport();
    EXPECT_TRUE(imported.isEmpty());

    importing = false;
    importError = QStringLiteral("Неверный формат: Это некорректная ссылка VLESS.");
    // An error shows its line and hides the summary. The next apply swaps them: the summary shows
    // and the error hides.
    page->apply(inputs());
    EXPECT_EQ(importAction()->label(), QStringLiteral("ИМПОРТИРОВАТЬ"));
    EXPECT_TRUE(shown(errorLine()));
    EXPECT_EQ(errorLine()->text(), *importError);
    EXPECT_FALSE(shown(summaryLine()));
    UiTest::grabAndSave(*host, QStringLiteral("settings_page_import_error"));

    importError.reset();
    importSummary = QStringLiteral("2 новых узла добавлено · 1 неподдерживаемый/повторный пропущен");
    page->apply(inputs());
    EXPECT_FALSE(shown(errorLine()));
    EXPECT_TRUE(shown(summaryLine()));
    EXPECT_EQ(summaryLine()->text(), *importSummary);
    EXPECT_EQ(page->importSummary(), importSummary);
    UiTest::grabAndSave(*host, QStringLiteral("settings_page_after_import"));
}

TEST_F(SettingsPage, ShiftEnterInTheLinkInputIsALineBreakAndEnterImports)
{
    open();
    linkInput()->setFocus();
    QTest::keyClicks(linkInput(), UiTest::vlessLink(1));
    // Shift+Return inserts a line break without importing.
    QTest::keyClick(linkInput(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(linkInput(), UiTest::vlessLink(2));
    EXPECT_EQ(linkInput()->toPlainText(), UiTest::vlessLink(1) + u'\n' + UiTest::vlessLink(2));
    EXPECT_TRUE(imported.isEmpty());
    // Two lines show at once; more scroll.
    const int line = QFontMetrics(linkInput()->font()).lineSpacing();
    EXPECT_GE(linkInput()->height(), 2 * line);
    EXPECT_LT(linkInput()->height(), 3 * line);

    // Enter imports both lines, as the import action would.
    QTest::keyClick(linkInput(), Qt::Key_Return);
    EXPECT_EQ(imported, QStringList{UiTest::vlessLink(1) + u'\n' + UiTest::vlessLink(2)});
    // Answering lets the pending coroutine, which polls the fixture, end before the fixture does.
    importSaved = true;
    ASSERT_TRUE(waitFor([&] { return !importSaved.has_value(); }));
}

TEST_F(SettingsPage, ADomainGoesToTheControllerAndItsRefusalIsShownUnderTheField)
{
    settings.directDomains = {QStringLiteral("example.com")};
    open();
    addRefusal = QStringLiteral("Домен example.com уже в списке.");
    // Mixed case is handed on as typed. The refusal appears under the field and the text stays for
    // editing.
    domainInput()->setText(QStringLiteral("EXAMPLE.com"));
    QTest::keyClick(domainInput(), Qt::Key_Return);
    EXPECT_EQ(added, QStringList{QStringLiteral("EXAMPLE.com")}) << "as typed; cleaning it is not the page's";
    EXPECT_EQ(domainInput()->text(), QStringLiteral("EXAMPLE.com"));
    EXPECT_TRUE(shown(domainError()));
    EXPECT_EQ(domainError()->text(), *addRefusal);
    // Typing again takes the reason away.
    QTest::keyClick(domainInput(), Qt::Key_Backspace);
    EXPECT_FALSE(shown(domainError()));

    // Taken: the field empties; the plus button hands it on as Enter does.
    addRefusal.reset();
    domainInput()->setText(QStringLiteral("sub.example.org"));
    // The plus button hands the text on as Enter does, and an accepted domain empties the field.
    QTest::mouseClick(find<QWidget>("add-domain-button"), Qt::LeftButton);
    EXPECT_EQ(added.last(), QStringLiteral("sub.example.org"));
    EXPECT_TRUE(domainInput()->text().isEmpty());
    EXPECT_FALSE(shown(domainError()));

    // An empty field hands on nothing worth a word.
    QTest::keyClick(domainInput(), Qt::Key_Return);
    EXPECT_FALSE(shown(domainError()));
}

TEST_F(SettingsPage, ChipsAndThePickerHandOnTheirChoice)
{
    // Three profiles in groups first, second and second; the picker starts on "second", the group
    // of the last profiles.
    settings.profiles = {node(1, QStringLiteral("first")), node(2, QStringLiteral("second")),
                         node(3, QStringLiteral("second"))};
    settings.directDomains = {QStringLiteral("a.example"), QStringLiteral("b.example")};
    open();
    QList<DomainChip*> shownChips = chips();
    ASSERT_EQ(shownChips.size(), 2);
    // Removing the second chip hands on its domain, b.example.
    QTest::mouseClick(shownChips[1]->removeMark(), Qt::LeftButton);
    EXPECT_EQ(removed, QStringList{QStringLiteral("b.example")});

    QComboBox* combo = picker()->comboBox();
    EXPECT_EQ(picker()->value(), QStringLiteral("second"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Подписка · second · выбрана"));
    // Up moves to the previous item, and the picker hands on its group id, "first", right away.
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(selected, QStringList{QStringLiteral("first")});

    // The window's new values follow.
    settings.selectSubscription(QStringLiteral("first"));
    settings.directDomains.removeOne(QStringLiteral("b.example"));
    page->apply(inputs());
    // Flushing deferred deletions removes the old chip before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(chips().size(), 1);
    EXPECT_EQ(find<QLabel>("domain-count")->text(), QStringLiteral("1"));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Подписка · first · выбрана"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Подписка · second · "));
    EXPECT_EQ(find<ElidedLine>("active-server-line")->text(),
              QStringLiteral("node1.example:443 · VLESS TCP REALITY"));
}

TEST_F(SettingsPage, AGroupCanBeRefreshedFromItsAddressAndRemovedOnceConfirmed)
{
    settings.profiles = {node(1, QStringLiteral("pasted")), node(2, QStringLiteral("fetched"))};
    settings.profiles[1].source = QStringLiteral("https://sub.example");
    // The group was refreshed 3 h 1 min ago, shown as 3 hours.
    settings.subscriptionSources = {{.groupId = QStringLiteral("fetched"),
                                     .address = QStringLiteral("https://sub.example/s?token=SECRET"),
                                     .refreshedAt = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600 - 60)}};
    open();
    // The group shown is the last one, made from an address: both actions, and its age.
    EXPECT_EQ(picker()->value(), QStringLiteral("fetched"));
    EXPECT_TRUE(shown(picker()->refreshButton()));
    EXPECT_TRUE(shown(picker()->removeButton()));
    EXPECT_EQ(picker()->refreshedText(), QStringLiteral("обновлено 3 ч назад"));
    EXPECT_TRUE(shown(find<QWidget>("subscription-refreshed")));
    // No label shows the token in the address's query.
    for (QLabel* label : page->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("SECRET")));
    UiTest::grabAndSave(*host, QStringLiteral("settings_page_group_actions"));

    picker()->refreshButton()->setFocus(Qt::TabFocusReason);
    // Space on the focused refresh button hands on the shown group's id.
    QTest::keyClick(picker()->refreshButton(), Qt::Key_Space);
    EXPECT_EQ(refreshed, QStringList{QStringLiteral("fetched")});

    // A pasted group has nothing to fetch again.
    settings.selectSubscription(QStringLiteral("pasted"));
    // A pasted group keeps removal but shows neither refresh nor age.
    page->apply(inputs());
    EXPECT_FALSE(shown(picker()->refreshButton()));
    EXPECT_TRUE(shown(picker()->removeButton()));
    EXPECT_FALSE(shown(find<QWidget>("subscription-refreshed")));

    // Removing asks first; Escape and "ОТМЕНА" keep the group.
    const auto confirmation = [&] {
        return page->findChild<GroupRemovalConfirmation*>(QStringLiteral("group-removal-confirmation"));
    };
    picker()->removeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(picker()->removeButton(), Qt::Key_Space);
    ASSERT_NE(confirmation(), nullptr);
    // The confirmation opens with focus on cancel.
    EXPECT_TRUE(confirmation()->cancelAction()->hasFocus()) << "the safe answer first";
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("group-removal-question"))
                    ->text()
                    .contains(QStringLiteral("«Подписка · pasted»")));
    UiTest::grabAndSave(*host, QStringLiteral("settings_page_group_removal"));
    // Escape closes the confirmation. Once deferred deletions run, it is gone and nothing was
    // removed.
    QTest::keyClick(confirmation()->cancelAction(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(confirmation(), nullptr);
    EXPECT_TRUE(removedGroups.isEmpty());

    QTest::mouseClick(picker()->removeButton(), Qt::LeftButton);
    // Clicking cancel likewise removes nothing.
    QTest::mouseClick(confirmation()->cancelAction(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removedGroups.isEmpty());

    // By keyboard alone: Tab goes from "ОТМЕНА" to "УДАЛИТЬ", Space removes.
    picker()->removeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(picker()->removeButton(), Qt::Key_Space);
    ASSERT_NE(confirmation(), nullptr);
    // Tab moves from cancel to remove, and Space then hands on the group's id.
    QTest::keyClick(confirmation()->cancelAction(), Qt::Key_Tab);
    ASSERT_TRUE(confirmation()->removeAction()->hasFocus());
    QTest::keyClick(confirmation()->removeAction(), Qt::Key_Space);
    EXPECT_EQ(removedGroups, QStringList{QStringLiteral("pasted")});
}

TEST_F(SettingsPage, PickerAndActiveServerAreAbsentWithoutTheirValues)
{
    settings.profiles = {node(1), node(2)};
    // With both servers empty and no direct domains, the picker, the active server line and the
    // chips all stay hidden.
    settings.profiles[0].server.clear();
    settings.profiles[1].server.clear();
    open();
    EXPECT_FALSE(shown(picker()));
    EXPECT_FALSE(shown(find<QWidget>("active-server-line")));
    EXPECT_FALSE(shown(find<QWidget>("domain-chips")));

    // One server and a shared group G bring the picker and the active server line back on the next
    // apply.
    settings.profiles[0].server = QStringLiteral("host.example");
    settings.profiles[1].subscriptionGroupId = QStringLiteral("G");
    settings.profiles[0].subscriptionGroupId = QStringLiteral("G");
    page->apply(inputs());
    EXPECT_TRUE(shown(picker()));
    EXPECT_TRUE(shown(find<QWidget>("active-server-line")));
}

TEST_F(SettingsPage, AnUnchangedDomainListKeepsItsChips)
{
    settings.directDomains = {QStringLiteral("a.example")};
    open();
    const QPointer<DomainChip> chip = chips().value(0);
    ASSERT_TRUE(chip);
    // Only the profiles change, so the same chip object must survive the apply and the deferred
    // deletions.
    settings.profiles = {node(7, QStringLiteral("G"))};
    page->apply(inputs());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chip);
    EXPECT_EQ(chips().value(0), chip.data());
}

} // namespace
