// The import's merge into the settings and the lines the page shows about it, without a
// window.

#include "import/import_merge.h"
#include "import/import_messages.h"
#include "import/subscription_import_result.h"
#include "import/vless_profile_import.h"
#include "model/app_settings.h"
#include "platform/errors.h"
#include "run_task.h"
#include "sample_nodes.h"

#include <gtest/gtest.h>

namespace {

using TestSupport::node;
using TestSupport::vlessLink;

// Wraps profiles and a skipped count into an import result, in the shape the import itself hands
// over.
SubscriptionImportResult resultOf(QList<VlessProfile> profiles, qint64 skipped = 0)
{
    return SubscriptionImportResult{std::move(profiles), skipped};
}

// Renders each profile as "server@group", so one comparison checks both the order of the servers
// and the group each one was filed under.
QStringList serversOf(const QList<VlessProfile>& profiles)
{
    QStringList servers;
    for (const VlessProfile& p : profiles)
        servers << p.server + u'@' + p.subscriptionGroupId;
    return servers;
}

TEST(ImportMerge, TheDefaultEmptyProfileIsReplaced)
{
    AppSettings settings;
    // A fresh AppSettings holds one placeholder profile, which the import must replace rather than
    // append after.
    ASSERT_EQ(settings.profiles.size(), 1);
    // applyImport returns how many profiles it added and files them under the given id, here G1.
    // That id also becomes the selected and active subscription.
    const qsizetype added = applyImport(settings, resultOf({node(1), node(2)}), QStringLiteral("G1"));
    EXPECT_EQ(added, 2);
    EXPECT_EQ(serversOf(settings.profiles),
              QStringList({QStringLiteral("node1.example@G1"), QStringLiteral("node2.example@G1")}));
    EXPECT_EQ(settings.selectedSubscriptionId, QStringLiteral("G1"));
    EXPECT_EQ(settings.activeSubscriptionId(), QStringLiteral("G1"));
    EXPECT_EQ(settings.activeProfileIndex, 0);
}

TEST(ImportMerge, UnusableStoredProfilesAreDroppedUsableOnesKeepTheirOrder)
{
    AppSettings settings;
    // These two profiles are made unusable, one by a blank server and one by a blank id;
    // whitespace alone counts as blank.
    VlessProfile blankServer = node(9, QStringLiteral("A"));
    blankServer.server = QStringLiteral("   ");
    VlessProfile blankId = node(8, QStringLiteral("A"));
    blankId.uuid = QStringLiteral("\t");
    settings.profiles = {node(3, QStringLiteral("B")), blankServer, node(4, QStringLiteral("A")), blankId};
    // This points at blankId, which the merge drops, so the index cannot keep its old value.
    settings.activeProfileIndex = 3;
    const qsizetype added = applyImport(settings, resultOf({node(5)}), QStringLiteral("C"));
    EXPECT_EQ(added, 1);
    EXPECT_EQ(serversOf(settings.profiles),
              QStringList({QStringLiteral("node3.example@B"), QStringLiteral("node4.example@A"),
                           QStringLiteral("node5.example@C")}));
    // Index 0, with profile() returning node5 (the third stored entry), means the active index is
    // read within the active group C, not across the whole list.
    EXPECT_EQ(settings.activeProfileIndex, 0);
    EXPECT_EQ(settings.profile().server, QStringLiteral("node5.example"));
}

TEST(ImportMerge, TheSameSubscriptionTwiceMakesTwoGroupsAndTheSecondIsActive)
{
    AppSettings settings;
    const SubscriptionImportResult result = resultOf({node(1), node(2)});
    // Importing the same result under a second id adds both servers again, so duplicates are
    // checked within one group, not across groups.
    EXPECT_EQ(applyImport(settings, result, QStringLiteral("first")), 2);
    EXPECT_EQ(applyImport(settings, result, QStringLiteral("second")), 2);
    EXPECT_EQ(settings.profiles.size(), 4);
    // There is one entry per group, in the order the groups were added.
    const QList<VlessProfile> groups = settings.subscriptionGroups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].subscriptionGroupId, QStringLiteral("first"));
    EXPECT_EQ(groups[1].subscriptionGroupId, QStringLiteral("second"));
    EXPECT_EQ(settings.activeSubscriptionId(), QStringLiteral("second"));
}

TEST(ImportMerge, AKeyAlreadyPresentIsNotAddedAgain)
{
    // The import hands over distinct servers, but the merge does not rely on it: within one
    // group a dedupe key is taken once.
    const QList<VlessProfile> stored = {node(1, QStringLiteral("G"))};
    // Incoming node(1) matches the stored node1@G, and the second node(2) repeats the first. Only
    // one of the three is new, so added is 1 and the stored entry stays first.
    const MergedProfiles merged =
        mergeImportedProfiles(stored, {node(1), node(2), node(2)}, QStringLiteral("G"));
    EXPECT_EQ(merged.added, 1);
    EXPECT_EQ(serversOf(merged.profiles),
              QStringList({QStringLiteral("node1.example@G"), QStringLiteral("node2.example@G")}));
}

TEST(ImportMerge, ARepeatInsideOneBatchIsCountedAsSkipped)
{
    // The third line repeats the first link, so the import itself drops it and counts it in
    // result.skipped; the merge never sees it.
    const QString body = vlessLink(1) + u'\n' + vlessLink(2) + u'\n' + vlessLink(1) + u'\n';
    const SubscriptionImportResult result = TestSupport::runTask(VlessProfileImport::importDetailed(body));
    AppSettings settings;
    const qsizetype added = applyImport(settings, result, QStringLiteral("G"));
    EXPECT_EQ(added, 2);
    // The summary joins the added and skipped counts with a middle dot, each count with its own
    // noun form.
    EXPECT_EQ(importSummaryText(added, result.skipped),
              QStringLiteral("2 новых узла добавлено · 1 неподдерживаемый/повторный пропущен"));
}

TEST(ImportMerge, SummaryTextGivesEachCountItsRussianForm)
{
    // One row: the two counts and the exact UTF-8 summary expected for them.
    struct SummaryCase {
        qsizetype added;
        qint64 skipped;
        const char* text;
    };
    // The form depends on the last digits. 1 and 21 take the singular, and 2 to 4 (here 3 and 2)
    // take the few-form. 0, 5 and up, and 11 to 14 (here 11, 12 and 5000) take the many-form, so
    // 11 is many while 21 is singular.
    for (const SummaryCase& c : {
             SummaryCase{0, 0, "0 новых узлов добавлено · 0 неподдерживаемых/повторных пропущено"},
             SummaryCase{1, 1, "1 новый узел добавлен · 1 неподдерживаемый/повторный пропущен"},
             SummaryCase{3, 2, "3 новых узла добавлено · 2 неподдерживаемых/повторных пропущено"},
             SummaryCase{11, 21, "11 новых узлов добавлено · 21 неподдерживаемый/повторный пропущен"},
             SummaryCase{5000, 12, "5000 новых узлов добавлено · 12 неподдерживаемых/повторных пропущено"},
         })
        EXPECT_EQ(importSummaryText(c.added, c.skipped), QString::fromUtf8(c.text));
}

// One row: a name for the failure report, the stored exception, what the user pasted, and the
// exact text to show.
struct ErrorCase {
    const char* name;
    std::exception_ptr failure;
    QString pasted;
    QString shown;
};

TEST(ImportMerge, ErrorTextsNameTheKindAndNeverShowAToken)
{
    // The pasted address carries a token in its query, and no shown text may contain it.
    const QString address = QStringLiteral("https://sub.example/api/v1/client/subscribe?token=SECRET123456");
    // FormatError, HttpError and StateError get a kind prefix, while PlatformError text appears
    // bare. An address in any message is cut to scheme, host and port, dropping user info, path
    // and query. The pasted path found elsewhere becomes "…", but a pasted path as short as "/TLS"
    // leaves the message untouched.
    const ErrorCase cases[] = {
        {"format", std::make_exception_ptr(FormatError(ImportMessages::notVlessLink())), QStringLiteral("x"),
         QStringLiteral("Неверный формат: Это некорректная ссылка VLESS.")},
        {"http", std::make_exception_ptr(HttpError(ImportMessages::httpStatus(404))), address,
         QStringLiteral("Ошибка HTTP: Подписка ответила HTTP 404.")},
        {"state", std::make_exception_ptr(StateError(QStringLiteral("Нет места."))), QStringLiteral("x"),
         QStringLiteral("Сбой: Нет места.")},
        {"platform text kept", std::make_exception_ptr(PlatformError(QStringLiteral("Connection refused"))),
         address, QStringLiteral("Connection refused")},
        {"address in the message",
         std::make_exception_ptr(PlatformError(
             QStringLiteral("Error transferring %1 - server replied: Bad Gateway").arg(address))),
         address, QStringLiteral("Error transferring https://sub.example - server replied: Bad Gateway")},
        {"redirect target with user info and port",
         std::make_exception_ptr(PlatformError(QStringLiteral(
             "Error transferring http://u:pw@mirror.example:8080/s/TOKEN - server replied: x"))),
         address, QStringLiteral("Error transferring http://mirror.example:8080 - server replied: x")},
        {"pasted path elsewhere",
         std::make_exception_ptr(PlatformError(
             QStringLiteral("Invalid URL; path = \"/api/v1/client/subscribe?token=SECRET123456\""))),
         address, QStringLiteral("Invalid URL; path = \"…\"")},
        {"wrapped inside a crypt1 failure",
         std::make_exception_ptr(FormatError(ImportMessages::crypt1Failed() +
                                             QStringLiteral("Error transferring ") + address +
                                             QStringLiteral(" - x"))),
         QStringLiteral("yuxo://crypt1/abc"),
         QStringLiteral("Неверный формат: ") + ImportMessages::crypt1Failed() +
             QStringLiteral("Error transferring https://sub.example - x")},
        {"short paths do not mangle words",
         std::make_exception_ptr(FormatError(ImportMessages::unsupportedVless())),
         QStringLiteral("http://a.example/TLS"),
         QStringLiteral("Неверный формат: ") + ImportMessages::unsupportedVless()},
    };
    for (const ErrorCase& c : cases) {
        // The pasted text is passed in too, so the pasted path can be found and masked inside the
        // message.
        const QString shown = importErrorText(c.failure, c.pasted);
        EXPECT_EQ(shown, c.shown) << c.name;
        // On top of the exact match, every row is checked for both the query token and the
        // redirect path token.
        EXPECT_FALSE(shown.contains(QStringLiteral("SECRET"))) << c.name;
        EXPECT_FALSE(shown.contains(QStringLiteral("TOKEN"))) << c.name;
    }
}

} // namespace
