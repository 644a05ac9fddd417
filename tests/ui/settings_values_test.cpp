// What the settings page shows of the settings: the picker's entries and value, the
// active-server line and the footer.

#include "model/app_settings.h"
#include "ui/settings/settings_values.h"
#include "ui/subscription_facts_text.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace {

using UiTest::node;
using namespace Qt::StringLiterals;

// Takes the profile by value and returns the changed copy, so node() results can be passed
// straight in.
VlessProfile withSource(VlessProfile profile, const QString& source)
{
    profile.source = source;
    return profile;
}

// Collects only the picker texts, so one list comparison checks order, count and wording together.
QStringList textsOf(const SettingsValues& values)
{
    QStringList texts;
    for (const GroupEntry& entry : values.groups)
        texts << entry.text;
    return texts;
}

TEST(SettingsValues, PickerEntriesNameTheSourceOrTheIdAndMarkTheActiveGroup)
{
    AppSettings settings;
    // Profiles 1 and 2 share a group id and make one entry, named by the first profile's source
    // with its spaces trimmed; the second source is never shown. Profile 3 has no source, and
    // profile 4's blank source counts as none, so both are named by their ids.
    settings.profiles = {
        withSource(node(1, QStringLiteral("AbCdEfGhIj")), QStringLiteral("  https://sub.example  ")),
        withSource(node(2, QStringLiteral("AbCdEfGhIj")), QStringLiteral("ignored: not the first")),
        node(3, QStringLiteral("XyZ12345678")),
        withSource(node(4, QStringLiteral("abc")), QStringLiteral("   ")),
    };
    settings.selectedSubscriptionId = QStringLiteral("AbCdEfGhIj");
    const SettingsValues values = settingsValuesOf(settings);
    // The selected group's text ends with the selection mark; the others end with a separator and
    // nothing after it. Ids are cut to six characters, so XyZ12345678 shows as XyZ123, while the
    // short abc stays whole.
    EXPECT_EQ(textsOf(values),
              QStringList({QStringLiteral("https://sub.example · выбрана"),
                           QStringLiteral("Подписка · XyZ123 · "), QStringLiteral("Подписка · abc · ")}));
    // The entry id keeps the full group id even though the text shortens it.
    EXPECT_EQ(values.groups[0].id, QStringLiteral("AbCdEfGhIj"));
    EXPECT_EQ(values.groups[2].id, QStringLiteral("abc"));
    // When the selected id matches a group, the picker shows that group.
    EXPECT_EQ(values.pickerValue, QStringLiteral("AbCdEfGhIj"));
}

TEST(SettingsValues, AnActiveIdOfNoGroupShowsTheLastGroupAndMarksNone)
{
    // The last profile has no group id, so the active id matches no group.
    AppSettings settings;
    // node(3) has no group id, so only two entries are made.
    settings.profiles = {node(1, QStringLiteral("first")), node(2, QStringLiteral("second")), node(3)};
    settings.selectedSubscriptionId = QStringLiteral("gone");
    const SettingsValues values = settingsValuesOf(settings);
    // With no match the picker falls back to the last group, second, and neither text carries the
    // selection mark.
    EXPECT_EQ(values.pickerValue, QStringLiteral("second"));
    EXPECT_EQ(textsOf(values),
              QStringList({QStringLiteral("Подписка · first · "), QStringLiteral("Подписка · second · ")}));
}

TEST(SettingsValues, NoGroupsWithoutGroupIds)
{
    AppSettings settings;
    // Profiles without group ids give no entries and an empty picker value rather than a fallback.
    settings.profiles = {node(1), node(2)};
    const SettingsValues values = settingsValuesOf(settings);
    EXPECT_TRUE(values.groups.isEmpty());
    EXPECT_TRUE(values.pickerValue.isEmpty());
}

TEST(SettingsValues, ActiveServerLine)
{
    struct Case {
        bool reality;
        bool tls;
        QString network;
        QString line;
    };
    // The line is host:port, VLESS, the network in upper case, then REALITY if it is on, else TLS
    // if it is on, else NONE; the first case shows REALITY winning over TLS when both are set.
    const Case cases[] = {
        {true, true, QStringLiteral("tcp"), QStringLiteral("node1.example:443 · VLESS TCP REALITY")},
        {false, true, QStringLiteral("xhttp"), QStringLiteral("node1.example:443 · VLESS XHTTP TLS")},
        {false, false, QStringLiteral("tcp"), QStringLiteral("node1.example:443 · VLESS TCP NONE")},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        VlessProfile profile = node(1);
        profile.realityEnabled = c.reality;
        profile.tlsEnabled = c.tls;
        profile.network = c.network;
        // Nothing is selected, yet the only profile is still described.
        settings.profiles = {profile};
        EXPECT_EQ(settingsValuesOf(settings).activeServerLine, c.line);
    }
    AppSettings empty;
    // With no profiles at all the line is empty.
    EXPECT_TRUE(settingsValuesOf(empty).activeServerLine.isEmpty());
}

TEST(SettingsValues, HowLongAgoASubscriptionWasFetched)
{
    // A fixed UTC instant keeps every threshold exact.
    const QDateTime now(QDate(2026, 12, 16), QTime(21, 0), Qt::UTC);
    // Under 60 s reads as just now; then whole minutes below an hour, whole hours rounded down
    // below a day (3 h 59 min shows 3 ч), then days with Russian plural forms: 1 and 21 take день,
    // 2 takes дня, 5 takes дней.
    const QList<QPair<qint64, const char*>> cases = {
        {0, "обновлено только что"},
        {59, "обновлено только что"},
        {60, "обновлено 1 мин назад"},
        {59 * 60, "обновлено 59 мин назад"},
        {3600, "обновлено 1 ч назад"},
        {3 * 3600 + 59 * 60, "обновлено 3 ч назад"},
        {24 * 3600, "обновлено 1 день назад"},
        {2 * 24 * 3600, "обновлено 2 дня назад"},
        {5 * 24 * 3600, "обновлено 5 дней назад"},
        {21 * 24 * 3600, "обновлено 21 день назад"},
        {-600, "обновлено только что"}, // a clock set back says nothing odd
    };
    for (const auto& [secondsAgo, text] : cases)
        EXPECT_EQ(refreshedAgoText(now.addSecs(-secondsAgo), now), QString::fromUtf8(text)) << secondsAgo;
}

TEST(SettingsValues, OnlyGroupsMadeFromAnAddressCanBeRefreshed)
{
    AppSettings settings;
    // Three groups: one with no source entry, one fetched, one with an address but no fetch time.
    settings.profiles = {UiTest::node(1, QStringLiteral("pasted")),
                         UiTest::node(2, QStringLiteral("fetched")),
                         UiTest::node(3, QStringLiteral("never-fetched"))};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    settings.subscriptionSources = {{.groupId = QStringLiteral("fetched"),
                                     .address = QStringLiteral("https://a.example/x"),
                                     .refreshedAt = now},
                                    {.groupId = QStringLiteral("never-fetched"),
                                     .address = QStringLiteral("https://b.example/y"),
                                     .refreshedAt = {}}};
    // The same now is passed in so the age is measured against the instant stored as refreshedAt.
    const QList<GroupEntry> groups = settingsValuesOf(settings, now).groups;
    ASSERT_EQ(groups.size(), 3);
    // A group with no source entry can't be refreshed; an address alone makes it refreshable even
    // without a time.
    EXPECT_FALSE(groups[0].refreshable);
    EXPECT_TRUE(groups[1].refreshable);
    EXPECT_EQ(groups[1].refreshedText, QStringLiteral("обновлено только что"));
    EXPECT_TRUE(groups[2].refreshable);
    EXPECT_TRUE(groups[2].refreshedText.isEmpty()) << "no time known, none shown";
    // The label is the name without the selection mark or trailing separator that text carries.
    EXPECT_EQ(groups[0].label, QStringLiteral("Подписка · pasted"));
}

TEST(SubscriptionFactsText, BytesInRussianUnitsWithOneDecimal)
{
    // Units step by 1024 with one decimal and a comma, a whole value drops its decimal (1024 is 1
    // КБ, 1536 is 1,5 КБ), and 39943195853 / 1024³ ≈ 37,2 ГБ. ТБ is the largest unit, so INT64_MAX
    // stays in it: 2⁶³ / 2⁴⁰ = 8388608. Negative counts show as zero.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 Б"},
        {1023, "1023 Б"},
        {1024, "1 КБ"},
        {1536, "1,5 КБ"},
        {1024 * 1024 - 1, "1 МБ"}, // 1023,999 КБ rounds up into the next unit
        {39943195853, "37,2 ГБ"},
        {107374182400, "100 ГБ"},
        {1099511627776, "1 ТБ"},
        {INT64_MAX, "8388608 ТБ"},
        {-5, "0 Б"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(SubscriptionFactsText::bytes(count), QString::fromUtf8(text)) << count;
}

TEST(SubscriptionFactsText, TrafficAndEndSayWhatIsLeftAndWarnWhenItRunsOut)
{
    const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0));
    const qint64 day = 24 * 3600;
    // The expiry cases are written relative to these epoch seconds of now.
    const qint64 at = now.toSecsSinceEpoch();
    const qint64 endOfJanuary15 = QDateTime(QDate(2027, 1, 15), QTime(18, 0)).toSecsSinceEpoch();
    struct Case {
        SubscriptionUsage usage;
        QList<SubscriptionFactPart> parts;
    };
    // Without a total, traffic reads as unlimited however much was used. Upload plus download
    // counts as used: 107374182400 − (7516192768 + 59914793779) = 39943195853 left, 37,2 ГБ. Using
    // exactly the total, or sums at INT64_MAX, reads as used up and is flagged. An end exactly
    // seven days away shows its date; one second less turns into a flagged countdown, part days
    // counting as whole (at + 1 is 1 день); an end at now or earlier, such as epoch second 1, is
    // expired.
    const Case cases[] = {
        // No limit and no end are never "used up" or "ended".
        {{}, {{u"Без ограничения трафика"_s, false}}},
        {{.upload = 5 * 1073741824LL, .download = 900}, {{u"Без ограничения трафика"_s, false}}},
        {{.upload = 7516192768, .download = 59914793779, .total = 107374182400, .expire = endOfJanuary15},
         {{u"Осталось 37,2 ГБ из 100 ГБ"_s, false}, {u"до 15 января 2027"_s, false}}},
        {{.download = 100, .total = 100}, {{u"Трафик исчерпан"_s, true}}},
        {{.upload = INT64_MAX, .download = INT64_MAX, .total = INT64_MAX}, {{u"Трафик исчерпан"_s, true}}},
        {{.expire = at + 7 * day}, {{u"Без ограничения трафика"_s, false}, {u"до 8 июня 2026"_s, false}}},
        {{.expire = at + 7 * day - 1}, {{u"Без ограничения трафика"_s, false}, {u"осталось 7 дней"_s, true}}},
        {{.expire = at + 3 * day}, {{u"Без ограничения трафика"_s, false}, {u"осталось 3 дня"_s, true}}},
        {{.expire = at + 1}, {{u"Без ограничения трафика"_s, false}, {u"осталось 1 день"_s, true}}},
        {{.expire = at}, {{u"Без ограничения трафика"_s, false}, {u"Подписка истекла"_s, true}}},
        {{.total = 10, .expire = 1}, {{u"Осталось 10 Б из 10 Б"_s, false}, {u"Подписка истекла"_s, true}}},
        // Beyond any calendar shown: as good as no end.
        {{.expire = INT64_MAX}, {{u"Без ограничения трафика"_s, false}}},
    };
    for (const Case& c : cases) {
        // Whole part lists are compared, warning flags included; on failure the joined text is
        // printed.
        EXPECT_EQ(SubscriptionFactsText::parts(c.usage, now), c.parts)
            << SubscriptionFactsText::joined(SubscriptionFactsText::parts(c.usage, now)).toStdString();
    }
}

TEST(SettingsValues, TheProvidersTitleNamesTheGroupAndItsFactsAreListed)
{
    AppSettings settings;
    settings.profiles = {UiTest::node(1, QStringLiteral("told")), UiTest::node(2, QStringLiteral("silent"))};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Only the first source carries provider facts: a total of 0, an end two days back and a
    // title.
    settings.subscriptionSources = {
        {.groupId = QStringLiteral("told"),
         .address = QStringLiteral("https://a.example/x?token=T"),
         .refreshedAt = now,
         .facts = {.usage = SubscriptionUsage{.total = 0, .expire = now.addDays(-2).toSecsSinceEpoch()},
                   .title = QStringLiteral("Мой VPN")}},
        {.groupId = QStringLiteral("silent"),
         .address = QStringLiteral("https://b.example/y"),
         .refreshedAt = now}};
    // Selecting told puts the selection mark on its text.
    settings.selectSubscription(QStringLiteral("told"));
    const QList<GroupEntry> groups = settingsValuesOf(settings, now).groups;
    ASSERT_EQ(groups.size(), 2);
    // The provider's title takes the place of the usual subscription label, and the mark is
    // appended to it.
    EXPECT_EQ(groups[0].label, QStringLiteral("Мой VPN"));
    EXPECT_EQ(groups[0].text, QStringLiteral("Мой VPN · выбрана"));
    // A total of 0 reads as unlimited, and the past end as expired with the warning flag.
    EXPECT_EQ(groups[0].facts,
              (QList<SubscriptionFactPart>{{QStringLiteral("Без ограничения трафика"), false},
                                           {QStringLiteral("Подписка истекла"), true}}));
    EXPECT_TRUE(groups[1].facts.isEmpty()) << "a provider that says nothing shows nothing";
    // The active group's label uses the same title.
    EXPECT_EQ(activeGroupLabel(settings), QStringLiteral("Мой VPN"));
}

TEST(SettingsValues, FooterNamesTheProxyBackendAndTheCoreInUse)
{
    // The footer is backend, core and a fixed closing part joined by separators;
    // kSystemProxyBackendName is shown as the Windows system proxy.
    EXPECT_EQ(settingsFooterText(kSystemProxyBackendName, QStringLiteral("Xray core 26.3.27")),
              QStringLiteral("Системный прокси Windows · Xray core 26.3.27 · без каталога местоположений"));
    EXPECT_EQ(settingsFooterText(QStringLiteral("GNOME proxy"), QStringLiteral("Xray core не найден")),
              QStringLiteral("GNOME proxy · Xray core не найден · без каталога местоположений"));
    // An empty core text is shown as Xray core followed by an ellipsis.
    EXPECT_EQ(settingsFooterText(QStringLiteral("GNOME proxy"), {}),
              QStringLiteral("GNOME proxy · Xray core … · без каталога местоположений"))
        << "while the core is still being looked for";
}

} // namespace
