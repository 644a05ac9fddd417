// The settings page on the offscreen platform: its contents, the import through the real
// import code (pasted text and a local HTTP subscription), the direct domains, the group
// picker, and what a failed save shows.

#include "local_http_server.h"
#include "model/app_settings.h"
#include "platform/errors.h"
#include "platform/system_proxy_facility.h"
#include "ui/settings/domain_chip.h"
#include "ui/settings/elided_line.h"
#include "ui/settings/quick_settings_page.h"
#include "ui/settings/small_action.h"
#include "ui/settings/subscription_group_picker.h"
#include "ui/theme.h"
#include "ui_test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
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

// Stands where the window's card is: the page's background colour behind the page.
class Host : public QWidget {
public:
    Host() { resize(748, 496); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor::fromRgba(Theme::kPageBackground));
    }
};

class SettingsPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UiTest::registerFonts(); }

    static QCoro::Task<> save(SettingsPage* test)
    {
        ++test->saves;
        if (test->failSave)
            throw PlatformError(QStringLiteral("Нет места на диске."));
        co_return;
    }

    void open(QSize size = QSize(748, 496))
    {
        host = std::make_unique<Host>();
        host->resize(size);
        page = new QuickSettingsPage(
            settings, [this] { return save(this); }, [this] { ++checks; }, host.get());
        page->setGeometry(host->rect());
        page->apply(inputs());
        host->show();
    }

    ShellInputs inputs()
    {
        ShellInputs in;
        in.pageIndex = 1;
        in.settings = settingsValuesOf(settings);
        in.settings.footer = settingsFooterText(kSystemProxyBackendName, QStringLiteral("Xray core 26.3.27"));
        return in;
    }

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
    SubscriptionGroupPicker* picker() const
    {
        return find<SubscriptionGroupPicker>("subscription-group-picker");
    }
    bool shown(QWidget* widget) const { return widget && widget->isVisibleTo(page); }

    QList<DomainChip*> chips() const
    {
        QList<DomainChip*> visible;
        for (DomainChip* chip : page->findChildren<DomainChip*>()) {
            if (!chip->isHidden())
                visible << chip;
        }
        return visible;
    }

    void clickImport() { QTest::mouseClick(importAction(), Qt::LeftButton, {}, QPoint(6, 6)); }

    void importText(const QString& text)
    {
        linkInput()->setPlainText(text);
        clickImport();
        ASSERT_TRUE(waitFor([&] { return !page->importing(); }));
    }

    // Every text the page shows, to look for what must not be there.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (QLabel* label : page->findChildren<QLabel*>())
            texts << label->text();
        for (ElidedLine* line : page->findChildren<ElidedLine*>())
            texts << line->text();
        for (int i = 0; i < picker()->comboBox()->count(); ++i)
            texts << picker()->comboBox()->itemText(i);
        texts << linkInput()->toPlainText() << domainInput()->text();
        return texts;
    }

    AppSettings settings;
    int saves = 0;
    int checks = 0;
    bool failSave = false;
    std::unique_ptr<Host> host;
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
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->isVisibleTo(page))
            labels << label->text();
    }
    for (const char* text :
         {"ПОДКЛЮЧЕНИЕ", "Узлы подписки.",
          "HTTPS-подписки Kwoz/Yuxo или VLESS. Поддерживаемые узлы сохраняются все; авто-выбор "
          "проверяет задержку при подключении.",
          "Домены напрямую", "1", "Windows system proxy · Xray core 26.3.27 · no location catalogue"})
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
    for (qsizetype i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->mapTo(page, QPoint()).y(), order[i]->mapTo(page, QPoint()).y()) << i;

    // One centred column of limited width.
    const QRect link =
        QRect(linkInput()->parentWidget()->mapTo(page, QPoint()), linkInput()->parentWidget()->size());
    EXPECT_LE(link.width(), Theme::kSettingsColumnWidth);
    EXPECT_LE(std::abs(link.center().x() - page->width() / 2), 1);

    find<SmallAction>("check-config-action")->setFocus();
    QTest::keyClick(find<SmallAction>("check-config-action"), Qt::Key_Space);
    EXPECT_EQ(checks, 1);
}

TEST_F(SettingsPage, IsTransparentAndLooksCalm)
{
    settings.profiles = {node(1, QStringLiteral("G1")), node(2, QStringLiteral("G2"))};
    settings.profiles[0].source = QStringLiteral("https://sub.example");
    settings.directDomains = {QStringLiteral("example.com"), QStringLiteral("intranet.corp.example"),
                              QStringLiteral("*.local.example"), QStringLiteral("bank.example.org")};
    open();
    QImage bare(page->size(), QImage::Format_ARGB32_Premultiplied);
    bare.fill(Qt::transparent);
    page->render(&bare, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(bare.pixel(4, 4)), 0);
    EXPECT_EQ(qAlpha(bare.pixel(page->width() - 20, page->height() / 2)), 0);

    const QImage top = UiTest::grabAndSave(*host, QStringLiteral("settings_page"));
    EXPECT_EQ(top.pixel(4, 4), Theme::kPageBackground);

    host->resize(748, 900);
    page->setGeometry(host->rect());
    UiTest::grabAndSave(*host, QStringLiteral("settings_page_full"));

    QComboBox* combo = picker()->comboBox();
    combo->showPopup();
    QWidget* popup = combo->view()->window();
    ASSERT_TRUE(waitFor([&] { return popup->isVisible(); }));
    UiTest::grabAndSave(*popup, QStringLiteral("settings_group_popup"));
    combo->hidePopup();
}

TEST_F(SettingsPage, APastedLinkIsImportedAndSummarised)
{
    open();
    importText(UiTest::vlessLink(1) + u'\n' + UiTest::vlessLink(2) + u'\n' + UiTest::vlessLink(1) + u'\n');
    EXPECT_EQ(page->importSummary(),
              QStringLiteral("2 новых узла добавлено · 1 неподдерживаемый/повторный пропущен"));
    EXPECT_TRUE(shown(summaryLine()));
    EXPECT_EQ(summaryLine()->text(), *page->importSummary());
    EXPECT_FALSE(shown(errorLine()));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(linkInput()->toPlainText().isEmpty());
    ASSERT_EQ(settings.profiles.size(), 2);
    EXPECT_EQ(settings.activeSubscriptionId(), settings.profiles[0].subscriptionGroupId);
    EXPECT_EQ(settings.profiles[0].subscriptionGroupId.size(), 22);
    // The page shows the new group at once, whatever the window does after the save.
    EXPECT_TRUE(shown(picker()));
    EXPECT_EQ(picker()->comboBox()->currentText(), QStringLiteral("Вставленная подписка · выбрана"));
    EXPECT_EQ(importAction()->label(), QStringLiteral("ИМПОРТИРОВАТЬ"));
    UiTest::grabAndSave(*host, QStringLiteral("settings_page_after_import"));
}

TEST_F(SettingsPage, AFailedImportKeepsTheLinkAndShowsTheFailure)
{
    open();
    for (const QString& text : {QStringLiteral("not a link"), QString()}) {
        importText(text);
        ASSERT_TRUE(page->importError().has_value());
        EXPECT_TRUE(page->importError()->startsWith(QStringLiteral("Неверный формат: ")))
            << page->importError()->toStdString();
        EXPECT_TRUE(shown(errorLine()));
        EXPECT_EQ(errorLine()->text(), *page->importError());
        EXPECT_FALSE(page->importSummary().has_value());
        EXPECT_EQ(linkInput()->toPlainText(), text);
        EXPECT_EQ(settings.profiles.size(), 1);
        EXPECT_EQ(saves, 0);
    }
    UiTest::grabAndSave(*host, QStringLiteral("settings_page_import_error"));
    // The next import clears the old failure before it starts.
    importText(UiTest::vlessLink(3));
    EXPECT_FALSE(page->importError().has_value());
    EXPECT_FALSE(shown(errorLine()));
}

TEST_F(SettingsPage, ShiftEnterInTheLinkInputIsALineBreakAndEnterImports)
{
    open();
    linkInput()->setFocus();
    QTest::keyClicks(linkInput(), UiTest::vlessLink(1));
    QTest::keyClick(linkInput(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(linkInput(), UiTest::vlessLink(2));
    EXPECT_EQ(linkInput()->toPlainText(), UiTest::vlessLink(1) + u'\n' + UiTest::vlessLink(2));
    EXPECT_FALSE(page->importing());
    EXPECT_FALSE(page->importSummary().has_value());
    EXPECT_EQ(settings.profiles.size(), 1);
    // Two lines show at once; more scroll.
    const int line = QFontMetrics(linkInput()->font()).lineSpacing();
    EXPECT_GE(linkInput()->height(), 2 * line);
    EXPECT_LT(linkInput()->height(), 3 * line);

    // Enter imports both lines, as the import action would.
    QTest::keyClick(linkInput(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return page->importSummary().has_value(); }));
    EXPECT_EQ(settings.profiles.size(), 2);
    EXPECT_TRUE(linkInput()->toPlainText().isEmpty());
    EXPECT_EQ(saves, 1);
}

TEST_F(SettingsPage, AFailedSaveAfterAnImportKeepsTheLinkAndShowsTheError)
{
    failSave = true;
    open();
    importText(UiTest::vlessLink(1));
    EXPECT_EQ(page->importError(), QStringLiteral("Нет места на диске."));
    EXPECT_TRUE(shown(errorLine()));
    EXPECT_FALSE(page->importSummary().has_value());
    EXPECT_EQ(linkInput()->toPlainText(), UiTest::vlessLink(1))
        << "the pasted text is all there is to try again with";
    ASSERT_EQ(settings.profiles.size(), 1);
    EXPECT_EQ(settings.profiles[0].server, QStringLiteral("node1.example"));
    EXPECT_EQ(settings.activeSubscriptionId(), settings.profiles[0].subscriptionGroupId);
}

class SettingsPageHttp : public SettingsPage {
protected:
    // Holds every request until release(), then answers with two links and one that is
    // not supported.
    LocalHttpServer server{[this](const LocalHttpServer::Request&, QTcpSocket* socket) { held << socket; }};
    QList<QPointer<QTcpSocket>> held;

    void release()
    {
        const QByteArray body =
            (UiTest::vlessLink(1) + u'\n' + UiTest::vlessLink(2) + QStringLiteral("\nvmess://x\n")).toUtf8();
        for (const QPointer<QTcpSocket>& socket : std::as_const(held)) {
            if (socket)
                LocalHttpServer::reply(socket, 200, body);
        }
        held.clear();
    }
};

TEST_F(SettingsPageHttp, ASubscriptionAddressIsImportedWithoutShowingItsToken)
{
    open();
    linkInput()->setPlainText(server.url(QStringLiteral("/sub/SECRET-PATH?token=SECRET")));
    clickImport();
    ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); }));
    EXPECT_TRUE(page->importing());
    EXPECT_EQ(importAction()->label(), QStringLiteral("ЗАГРУЖАЮ…"));
    EXPECT_TRUE(importAction()->isEnabled());
    // A second tap while the first import runs is ignored.
    clickImport();
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 1);

    release();
    ASSERT_TRUE(waitFor([&] { return !page->importing(); }));
    EXPECT_EQ(page->importSummary(),
              QStringLiteral("2 новых узла добавлено · 1 неподдерживаемый/повторный пропущен"));
    EXPECT_EQ(importAction()->label(), QStringLiteral("ИМПОРТИРОВАТЬ"));
    EXPECT_EQ(picker()->comboBox()->currentText(),
              QStringLiteral("http://127.0.0.1:%1 · выбрана").arg(server.port()));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(saves, 1);
    for (const QString& text : shownTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("SECRET"))) << text.toStdString();
}

TEST_F(SettingsPageHttp, AnImportGoesOnAfterThePageIsLeft)
{
    open();
    linkInput()->setPlainText(server.url(QStringLiteral("/sub")));
    clickImport();
    ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); }));
    delete page;
    release();
    ASSERT_TRUE(waitFor([&] { return saves == 1; }));
    ASSERT_EQ(settings.profiles.size(), 2);
    EXPECT_EQ(settings.activeSubscriptionId(), settings.profiles[0].subscriptionGroupId);
    EXPECT_EQ(settings.profiles[0].source, QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
}

TEST_F(SettingsPage, DomainsAreComparedAfterNormalisation)
{
    settings.directDomains = {QStringLiteral("example.com")};
    open();
    const QString listed = QStringLiteral("Домен example.com уже в списке.");
    const QString notADomain = QStringLiteral("Это не домен. Введи имя вида example.com.");
    // What was typed, and why it is not added, under the field.
    const QList<QPair<QString, QString>> refused = {
        {QStringLiteral("EXAMPLE.com"), listed},
        {QStringLiteral("https://example.com/path"), listed},
        {QStringLiteral("example.com:8080"), listed},
        {QStringLiteral("  http://Example.COM  "), listed},
        {QStringLiteral("not a domain"), notADomain},
        {QStringLiteral("localhost"), notADomain},
        {QString(), QString()},
    };
    for (const auto& [typed, why] : refused) {
        domainInput()->setText(typed);
        QTest::keyClick(domainInput(), Qt::Key_Return);
        EXPECT_EQ(settings.directDomains, QStringList({QStringLiteral("example.com")}))
            << typed.toStdString();
        EXPECT_EQ(domainInput()->text(), typed) << typed.toStdString();
        EXPECT_EQ(find<QLabel>("domain-error")->text(), why) << typed.toStdString();
        EXPECT_EQ(shown(find<QLabel>("domain-error")), !why.isEmpty()) << typed.toStdString();
    }
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(chips().size(), 1);
    // Typing again takes the reason away.
    domainInput()->setText(QStringLiteral("bad domain"));
    QTest::keyClick(domainInput(), Qt::Key_Return);
    EXPECT_TRUE(shown(find<QLabel>("domain-error")));
    QTest::keyClick(domainInput(), Qt::Key_Backspace);
    EXPECT_FALSE(shown(find<QLabel>("domain-error")));

    // Enter adds.
    domainInput()->setText(QStringLiteral("https://Sub.Example.org/x"));
    QTest::keyClick(domainInput(), Qt::Key_Return);
    EXPECT_EQ(settings.directDomains,
              QStringList({QStringLiteral("example.com"), QStringLiteral("sub.example.org")}));
    EXPECT_TRUE(domainInput()->text().isEmpty());
    EXPECT_EQ(chips().size(), 2);
    EXPECT_EQ(find<QLabel>("domain-count")->text(), QStringLiteral("2"));
    EXPECT_EQ(saves, 1);

    // So does the plus button.
    domainInput()->setText(QStringLiteral("*.corp.example"));
    QTest::mouseClick(find<QWidget>("add-domain-button"), Qt::LeftButton);
    EXPECT_EQ(settings.directDomains.last(), QStringLiteral("*.corp.example"));
    EXPECT_EQ(saves, 2);
}

TEST_F(SettingsPage, AChipRemovesTheFirstEqualEntry)
{
    // The file may hold a domain twice; its chips are the same domain.
    settings.directDomains = {QStringLiteral("a.example"), QStringLiteral("b.example"),
                              QStringLiteral("a.example")};
    open();
    QList<DomainChip*> shownChips = chips();
    ASSERT_EQ(shownChips.size(), 3);
    QTest::mouseClick(shownChips[2]->removeMark(), Qt::LeftButton);
    EXPECT_EQ(settings.directDomains,
              QStringList({QStringLiteral("b.example"), QStringLiteral("a.example")}));
    EXPECT_EQ(saves, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shownChips = chips();
    ASSERT_EQ(shownChips.size(), 2);
    EXPECT_EQ(shownChips[0]->domain(), QStringLiteral("b.example"));
    EXPECT_EQ(find<QLabel>("domain-count")->text(), QStringLiteral("2"));

    // The last one gone, no chip is left.
    QTest::mouseClick(shownChips[0]->removeMark(), Qt::LeftButton);
    shownChips = chips();
    ASSERT_EQ(shownChips.size(), 1);
    QTest::mouseClick(shownChips[0]->removeMark(), Qt::LeftButton);
    EXPECT_TRUE(settings.directDomains.isEmpty());
    EXPECT_TRUE(chips().isEmpty());
    EXPECT_FALSE(shown(find<QWidget>("domain-chips")));
}

TEST_F(SettingsPage, FailedSavesAfterADomainOrGroupChangeAreNotShown)
{
    failSave = true;
    settings.profiles = {node(1, QStringLiteral("first")), node(2, QStringLiteral("second"))};
    open();
    domainInput()->setText(QStringLiteral("example.com"));
    QTest::keyClick(domainInput(), Qt::Key_Return);
    QTest::keyClick(picker()->comboBox(), Qt::Key_Up);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(settings.directDomains, QStringList({QStringLiteral("example.com")}));
    EXPECT_EQ(settings.selectedSubscriptionId, QStringLiteral("first"));
    EXPECT_FALSE(page->importError().has_value());
    EXPECT_FALSE(shown(errorLine()));
}

TEST_F(SettingsPage, ChoosingAGroupSelectsItFromItsFirstProfile)
{
    settings.profiles = {node(1, QStringLiteral("first")), node(2, QStringLiteral("second")),
                         node(3, QStringLiteral("second"))};
    settings.activeProfileIndex = 1;
    open();
    QComboBox* combo = picker()->comboBox();
    EXPECT_EQ(picker()->value(), QStringLiteral("second"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Подписка · second · выбрана"));
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(settings.selectedSubscriptionId, QStringLiteral("first"));
    EXPECT_EQ(settings.activeProfileIndex, 0);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Подписка · first · выбрана"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Подписка · second · "));
    EXPECT_EQ(find<ElidedLine>("active-server-line")->text(),
              QStringLiteral("node1.example:443 · VLESS TCP REALITY"));
}

TEST_F(SettingsPage, PickerAndActiveServerAreAbsentWithoutTheirValues)
{
    settings.profiles = {node(1), node(2)};
    settings.profiles[0].server.clear();
    settings.profiles[1].server.clear();
    open();
    EXPECT_FALSE(shown(picker()));
    EXPECT_FALSE(shown(find<QWidget>("active-server-line")));
    EXPECT_FALSE(shown(find<QWidget>("domain-chips")));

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
    settings.profiles = {node(7, QStringLiteral("G"))};
    page->apply(inputs());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chip);
    EXPECT_EQ(chips().value(0), chip.data());
}

} // namespace
