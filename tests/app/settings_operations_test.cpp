// The settings page's operations as the session controller runs them, without a window:
// imports through the real import code (pasted links and a subscription on a local HTTP
// server), the direct domains, the group choice, and what each says and saves.

#include "app/main_shell_state.h"
#include "fake_window.h"
#include "local_http_server.h"
#include "model/store.h"
#include "run_task.h"
#include "sample_nodes.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using TestSupport::node;
using TestSupport::runTask;
using TestSupport::vlessLink;

// Exercises the settings page's operations on MainShellState: imports from pasted text or an HTTP
// subscription, refreshes and scheduled fetches, group choice and removal, and the direct domain
// list. Each fixture saves settings before the state is built and then opens the settings page.
// Tests compare the in-memory settings with what Store::loadNow would give a next start. The HTTP
// fixtures run a local server that either holds sockets until release() or answers with a status,
// body and headers set by the test. SubscriptionSchedule also injects a clock and a short
// refresh-check period.
class SettingsOperations : public ::testing::Test {
protected:
    // Default stored settings hold one empty profile, which the import tests count as the starting
    // profile.
    void open(const AppSettings& stored = {})
    {
        // Saved before construction so the state loads these settings.
        Store::saveNow(stored);
        state = std::make_unique<MainShellState>(&window);
        // Runs start-up work queued by the constructor before the page opens.
        QCoreApplication::processEvents();
        // Page 1 is the settings page, where import summaries and errors are shown.
        state->setPageIndex(1);
    }

    AppSettings& settings() { return state->settings(); }
    // What the next start would find.
    AppSettings saved() const { return Store::loadNow(); }

    // Declared first, so the temporary data folder is destroyed after the window and the state.
    TempDataDir data;
    FakeWindow window;
    std::unique_ptr<MainShellState> state;
};

TEST_F(SettingsOperations, PastedLinksBecomeTheActiveGroupAndTheSummaryCountsThem)
{
    open();
    // Link 1 appears twice, so one of the three lines is a repeat and counts as skipped.
    EXPECT_TRUE(
        runTask(state->importServers(vlessLink(1) + u'\n' + vlessLink(2) + u'\n' + vlessLink(1) + u'\n')));
    EXPECT_FALSE(state->importing());
    EXPECT_EQ(state->importSummary(),
              QStringLiteral("2 новых узла добавлено · 1 неподдерживаемый/повторный пропущен"));
    EXPECT_FALSE(state->importError().has_value());
    // The empty default profile is not usable and goes.
    ASSERT_EQ(settings().profiles.size(), 2);
    EXPECT_EQ(settings().activeSubscriptionId(), settings().profiles[0].subscriptionGroupId);
    // Group ids made by an import are 22 characters long.
    EXPECT_EQ(settings().profiles[0].subscriptionGroupId.size(), 22);
    EXPECT_EQ(saved().profiles.size(), 2) << "saved at once";
    // The import also writes the config file.
    EXPECT_TRUE(QFileInfo::exists(Store::configFile()));

    // The same links again make a second group of their own, which becomes the active one.
    EXPECT_TRUE(runTask(state->importServers(vlessLink(1))));
    ASSERT_EQ(settings().profiles.size(), 3);
    EXPECT_EQ(settings().activeSubscriptionId(), settings().profiles[2].subscriptionGroupId);
    EXPECT_NE(settings().profiles[2].subscriptionGroupId, settings().profiles[0].subscriptionGroupId);
}

TEST_F(SettingsOperations, ARefusedImportChangesNothingAndSaysWhy)
{
    open();
    // Plain text and an empty string both fail with the format error and leave the single profile
    // in place.
    for (const QString& text : {QStringLiteral("not a link"), QString()}) {
        EXPECT_FALSE(runTask(state->importServers(text)));
        ASSERT_TRUE(state->importError().has_value());
        EXPECT_TRUE(state->importError()->startsWith(QStringLiteral("Неверный формат: ")))
            << state->importError()->toStdString();
        EXPECT_FALSE(state->importSummary().has_value());
        EXPECT_EQ(settings().profiles.size(), 1);
    }
    // The next import clears the old failure before it starts.
    EXPECT_TRUE(runTask(state->importServers(vlessLink(3))));
    EXPECT_FALSE(state->importError().has_value());
}

TEST_F(SettingsOperations, AFailedSaveKeepsTheServersInMemoryAndSaysWhyOnce)
{
    open();
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    // A folder where the settings file belongs makes every save fail.
    QFile::remove(Store::settingsFile());
    QDir().mkpath(Store::settingsFile());
    EXPECT_FALSE(runTask(state->importServers(vlessLink(1))));
    ASSERT_TRUE(state->importError().has_value());
    // The error names the path and appears only on the page.
    EXPECT_EQ(*state->importError(),
              QStringLiteral("Сбой: Настройки не сохранены: на месте файла находится папка: ") +
                  Store::settingsFile() + u'.');
    EXPECT_EQ(notifications.count(), 0) << "the page says it; the bar does not say it again";
    ASSERT_EQ(settings().profiles.size(), 1);
    EXPECT_EQ(settings().profiles[0].server, QStringLiteral("node1.example"));
    // In memory the imported node replaced the default, and the unsaved flag shows that the disk
    // copy is behind.
    EXPECT_TRUE(state->unsavedChanges());
}

class SettingsOperationsHttp : public SettingsOperations {
protected:
    // Holds every request until release(), then answers with two links and one that is
    // not supported.
    LocalHttpServer server{[this](const LocalHttpServer::Request&, QTcpSocket* socket) { held << socket; }};
    QList<QPointer<QTcpSocket>> held;

    void release()
    {
        const QByteArray body =
            (vlessLink(1) + u'\n' + vlessLink(2) + QStringLiteral("\nvmess://x\n")).toUtf8();
        // The QPointer skips sockets that were already closed.
        for (const QPointer<QTcpSocket>& socket : std::as_const(held)) {
            if (socket)
                LocalHttpServer::reply(socket, 200, body);
        }
        held.clear();
    }
};

TEST_F(SettingsOperationsHttp, ASubscriptionAddressIsImportedOnceAndItsTokenNeverShown)
{
    open();
    // The token is in both the path and the query, so a leak of either would show SECRET.
    auto importing = state->importServers(server.url(QStringLiteral("/sub/SECRET-PATH?token=SECRET")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held.isEmpty(); }));
    EXPECT_TRUE(state->importing());
    // A second import while the first runs is refused.
    EXPECT_FALSE(runTask(state->importServers(vlessLink(5))));
    EXPECT_EQ(server.requestCount(), 1);

    release();
    EXPECT_TRUE(runTask(std::move(importing)));
    EXPECT_EQ(state->importSummary(),
              QStringLiteral("2 новых узла добавлено · 1 неподдерживаемый/повторный пропущен"));
    ASSERT_EQ(settings().profiles.size(), 2);
    // The profile's source keeps only the scheme, host and port, without the path and query.
    EXPECT_EQ(settings().profiles[0].source, QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    EXPECT_FALSE(state->importSummary()->contains(QStringLiteral("SECRET")));
    // The address lives in settings.json alone, whole, so the group can be fetched again.
    EXPECT_EQ(settings().sourceOf(settings().profiles[0].subscriptionGroupId)->address,
              server.url(QStringLiteral("/sub/SECRET-PATH?token=SECRET")));
    EXPECT_FALSE(state->log().contains(QStringLiteral("SECRET")));
}

TEST_F(SettingsOperationsHttp, AnImportGoesOnAfterThePageIsLeftAndShowsNothing)
{
    open();
    auto importing = state->importServers(server.url(QStringLiteral("/sub")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held.isEmpty(); }));
    // The page is left while the import waits, and the import still applies its changes and saves
    // them.
    state->setPageIndex(0);
    release();
    EXPECT_TRUE(runTask(std::move(importing)));
    ASSERT_EQ(saved().profiles.size(), 2) << "its changes and its save are done";
    EXPECT_EQ(settings().activeSubscriptionId(), settings().profiles[0].subscriptionGroupId);
    state->setPageIndex(1);
    // Back on the page, nothing is shown for an import that finished while the page was closed.
    EXPECT_FALSE(state->importSummary().has_value());
    EXPECT_FALSE(state->importError().has_value());
}

TEST_F(SettingsOperationsHttp, ClosingWaitsForAnImportUnderWay)
{
    open();
    auto importing = state->importServers(server.url(QStringLiteral("/sub")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held.isEmpty(); }));
    // The close waits on the import: 200 ms later the window is still open.
    state->onWindowClose();
    QTest::qWait(200);
    EXPECT_EQ(window.closeCount, 0);
    release();
    // Allows up to 10 s for the import and its save to finish and the close to follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.closeCount == 1; }, 10000));
    EXPECT_EQ(saved().profiles.size(), 2) << "the servers were saved before the window closed";
    // Collects the result of the finished task.
    runTask(std::move(importing));
}

// A subscription that lists what the test says, at /sub?token=SECRET.
class SubscriptionServer : public SettingsOperations {
protected:
    // Records every request target and answers with the fixture's current status, body and
    // headers, so a test changes the answer between fetches by assigning them.
    LocalHttpServer server{[this](const LocalHttpServer::Request& request, QTcpSocket* socket) {
        requests << request.target;
        LocalHttpServer::reply(socket, status, body, headers);
    }};
    QString address() const { return server.url(QStringLiteral("/sub?token=SECRET")); }
    // Builds a body of the given vlessLink numbers, one per line, and sets the status back to 200.
    void lists(const QList<int>& nodes)
    {
        QStringList links;
        for (const int n : nodes)
            links << vlessLink(n);
        body = links.join(u'\n').toUtf8();
        status = 200;
    }
    // Servers of one group, in profile order.
    QStringList serversOf(const QString& groupId)
    {
        QStringList servers;
        for (const VlessProfile& p : settings().profiles) {
            if (p.subscriptionGroupId == groupId)
                servers << p.server;
        }
        return servers;
    }

    QList<QByteArray> requests;
    QByteArray body;
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
};

TEST_F(SubscriptionServer, ImportingAKnownAddressAgainRefreshesItsGroupInPlace)
{
    open();
    lists({1, 2});
    ASSERT_TRUE(runTask(state->importServers(address())));
    const QString group = settings().activeSubscriptionId();
    ASSERT_NE(settings().sourceOf(group), nullptr);
    const QDateTime firstFetch = settings().sourceOf(group)->refreshedAt;
    EXPECT_TRUE(firstFetch.isValid());
    // Another group becomes the active one meanwhile.
    ASSERT_TRUE(runTask(state->importServers(vlessLink(9))));
    const QString other = settings().activeSubscriptionId();
    ASSERT_NE(other, group);

    lists({2, 3});
    // Waits over a second so the next fetch time is later than the first.
    QTest::qWait(1100); // a later fetch time
    // Spaces and a newline around the address are trimmed before it is matched with the known
    // address.
    ASSERT_TRUE(runTask(state->importServers(QStringLiteral("  ") + address() + QStringLiteral("\n"))));
    // The lists go from 1,2 to 2,3, so node 3 is added and node 1 removed.
    EXPECT_EQ(state->importSummary(),
              QStringLiteral(
                  "Подписка обновлена: 1 новый узел добавлен, 1 узел удалён · 0 неподдерживаемых/повторных "
                  "пропущено"));
    EXPECT_EQ(settings().subscriptionGroups().size(), 2) << "no twin group";
    EXPECT_EQ(serversOf(group),
              (QStringList{QStringLiteral("node2.example"), QStringLiteral("node3.example")}));
    EXPECT_EQ(settings().activeSubscriptionId(), other) << "the active choice is kept";
    EXPECT_GT(settings().sourceOf(group)->refreshedAt, firstFetch);
    // The new fetch time is saved as well.
    EXPECT_EQ(saved().subscriptionSources, settings().subscriptionSources);

    // The picker's refresh does the same from the remembered address.
    lists({3});
    // refreshSubscription fetches the address stored for the group.
    ASSERT_TRUE(runTask(state->refreshSubscription(group)));
    EXPECT_EQ(serversOf(group), QStringList{QStringLiteral("node3.example")});
    EXPECT_EQ(
        state->importSummary(),
        QStringLiteral("Подписка обновлена: 0 новых узлов добавлено, 1 узел удалён · 0 неподдерживаемых/"
                       "повторных пропущено"));
    EXPECT_FALSE(state->log().contains(QStringLiteral("SECRET")));
}

TEST_F(SubscriptionServer, ARefreshThatFailsLeavesTheGroupAsItWasAndSaysWhy)
{
    open();
    lists({1, 2});
    ASSERT_TRUE(runTask(state->importServers(address())));
    const QString group = settings().activeSubscriptionId();
    const AppSettings before = settings();
    // A 500 reply, and a 200 reply whose body holds no link, both count as failures.
    for (const int failure : {500, 200}) {
        status = failure;
        body = failure == 200 ? QByteArray("nothing to import here") : QByteArray();
        EXPECT_FALSE(runTask(state->refreshSubscription(group)));
        ASSERT_TRUE(state->importError().has_value());
        EXPECT_FALSE(state->importError()->contains(QStringLiteral("SECRET")))
            << state->importError()->toStdString();
        // The whole JSON is compared, so nothing may change, not even the fetch time.
        EXPECT_EQ(settings().toJson(), before.toJson()) << failure;
    }
}

TEST_F(SettingsOperations, RemovingTheActiveGroupMakesTheFallbackGroupActive)
{
    AppSettings stored;
    // The second argument of node sets the group id, so each profile forms its own group here.
    stored.profiles = {node(1, QStringLiteral("first")), node(2, QStringLiteral("second")),
                       node(3, QStringLiteral("third"))};
    stored.selectedSubscriptionId = QStringLiteral("second");
    stored.subscriptionSources = {{.groupId = QStringLiteral("second"),
                                   .address = QStringLiteral("https://sub.example/s?token=T"),
                                   .refreshedAt = QDateTime::currentDateTimeUtc()}};
    open(stored);
    // Removing the selected group falls back to the group of the last remaining profile and drops
    // its stored address.
    state->removeSubscriptionGroup(QStringLiteral("second"));
    EXPECT_EQ(settings().activeSubscriptionId(), QStringLiteral("third")) << "the last profile's group";
    EXPECT_EQ(settings().subscriptionGroups().size(), 2);
    EXPECT_EQ(settings().sourceOf(QStringLiteral("second")), nullptr);
    // The save comes after the call returns, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved().profiles.size() == 2; }));
    EXPECT_TRUE(saved().subscriptionSources.isEmpty());
    // A group that is not the active one goes without changing the choice.
    state->removeSubscriptionGroup(QStringLiteral("first"));
    EXPECT_EQ(settings().activeSubscriptionId(), QStringLiteral("third"));
}

TEST_F(SubscriptionServer, AtStartOnlySubscriptionsNotFetchedForHalfADayAreFetched)
{
    AppSettings stored;
    stored.profiles = {node(1, QStringLiteral("stale")), node(2, QStringLiteral("fresh"))};
    // This source is the server's origin, which the start-up log names instead of the full
    // address.
    stored.profiles[0].source = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // 13 hours since the last fetch is past half a day and 1 hour is not, so only the stale group
    // is fetched.
    stored.subscriptionSources = {
        {.groupId = QStringLiteral("stale"), .address = address(), .refreshedAt = now.addSecs(-13 * 3600)},
        {.groupId = QStringLiteral("fresh"),
         .address = server.url(QStringLiteral("/fresh?token=SECRET")),
         .refreshedAt = now.addSecs(-3600)}};
    lists({4, 5});
    Store::saveNow(stored);
    // Building the state starts the due fetches by itself.
    state = std::make_unique<MainShellState>(&window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return serversOf(QStringLiteral("stale")).size() == 2; }));
    EXPECT_EQ(requests, QList<QByteArray>{"/sub?token=SECRET"}) << "the fresh one is left alone";
    EXPECT_EQ(serversOf(QStringLiteral("fresh")), QStringList{QStringLiteral("node2.example")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->importing(); }));
    // The start-up refresh is logged with the origin only.
    EXPECT_TRUE(
        state->log().contains(QStringLiteral("Обновление подписки http://127.0.0.1:%1: Подписка обновлена: "
                                             "2 новых узла добавлено, 1 узел удалён")
                                  .arg(server.port())))
        << state->log().toStdString();
    EXPECT_FALSE(state->log().contains(QStringLiteral("SECRET")));
    // The fetch time is set again, no earlier than the test's start.
    EXPECT_GE(settings().sourceOf(QStringLiteral("stale"))->refreshedAt.toSecsSinceEpoch(),
              now.toSecsSinceEpoch());
}

TEST_F(SubscriptionServer, WhatTheProviderSaysIsStoredWithTheGroupAndNamesIt)
{
    open();
    lists({1, 2});
    // The userinfo header gives byte counts and an expiry in seconds since the epoch. The title is
    // base64 after its prefix, and the interval is in hours.
    headers = {{"subscription-userinfo", "upload=1073741824; download=1073741824; total=107374182400; "
                                         "expire=4102444800"},
               {"profile-title", "base64:" + QByteArray("Мой VPN").toBase64()},
               {"profile-update-interval", "6"}};
    ASSERT_TRUE(runTask(state->importServers(address())));
    const QString group = settings().activeSubscriptionId();
    const SubscriptionFacts expected{.usage =
                                         SubscriptionUsage{1073741824, 1073741824, 107374182400, 4102444800},
                                     .title = QStringLiteral("Мой VPN"),
                                     .updateIntervalHours = 6};
    ASSERT_NE(settings().sourceOf(group), nullptr);
    EXPECT_EQ(settings().sourceOf(group)->facts, expected);
    EXPECT_EQ(saved().sourceOf(group)->facts, expected) << "kept in settings.json beside the address";
    // The provider's title becomes the group's label.
    EXPECT_EQ(activeGroupLabel(settings()), QStringLiteral("Мой VPN"));

    // A refresh that no longer names the group, with a header that cannot be read: the
    // facts are what the provider says now, and the log says which header was left out.
    headers = {{"subscription-userinfo", "upload=SECRET"}};
    // The refresh replaces the stored facts with what this reply says. The title and interval are
    // gone, and the unreadable usage is left out.
    ASSERT_TRUE(runTask(state->refreshSubscription(group)));
    EXPECT_EQ(settings().sourceOf(group)->facts, SubscriptionFacts{});
    EXPECT_TRUE(
        state->log().contains(QStringLiteral("Заголовок subscription-userinfo не распознан и пропущен.")))
        << state->log().toStdString();
    EXPECT_FALSE(state->log().contains(QStringLiteral("SECRET")));
}

// The controller's clock, moved by the test.
class SubscriptionSchedule : public SubscriptionServer {
protected:
    // The clock lambda returns the fixture's now, so fetches fall due only when the test moves it.
    void start(const AppSettings& stored)
    {
        Store::saveNow(stored);
        state = std::make_unique<MainShellState>(&window, [this] { return now; });
        // The spy is made right after construction so it catches the notices sent at start.
        notes = std::make_unique<QSignalSpy>(state.get(), &MainShellState::notificationRequested);
        // Due fetches are checked every 20 ms.
        state->setRefreshCheckPeriod(std::chrono::milliseconds(20));
        // Waits until the state has loaded its sources.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !settings().subscriptionSources.isEmpty(); }));
    }
    int fetchesOf(const QByteArray& path) const { return static_cast<int>(requests.count(path)); }

    // A fixed UTC start keeps the arithmetic of due times exact.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    std::unique_ptr<QSignalSpy> notes;
};

TEST_F(SubscriptionSchedule, EachSubscriptionIsFetchedWhenItsIntervalHasPassedWhileTheWindowIsOpen)
{
    AppSettings stored;
    stored.profiles = {node(1, QStringLiteral("six")), node(2, QStringLiteral("twelve"))};
    // six has a 6-hour interval from its facts, and twelve has no interval of its own.
    stored.subscriptionSources = {{.groupId = QStringLiteral("six"),
                                   .address = server.url(QStringLiteral("/six")),
                                   .refreshedAt = now.addSecs(-3600),
                                   .facts = {.updateIntervalHours = 6}},
                                  {.groupId = QStringLiteral("twelve"),
                                   .address = server.url(QStringLiteral("/twelve")),
                                   .refreshedAt = now.addSecs(-3600)}};
    lists({4});
    // Replies from now on carry a 6-hour interval.
    headers = {{"profile-update-interval", "6"}};
    start(stored);
    QTest::qWait(150);
    EXPECT_TRUE(requests.isEmpty()) << "nothing is due an hour after the last fetch";

    // One hour plus 5 h 1 s puts six just past its 6 hours, while twelve is only at 6 hours.
    now = now.addSecs(5 * 3600 + 1); // six hours since the last fetch
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return settings().sourceOf(QStringLiteral("six"))->refreshedAt == now && !state->importing();
    }));
    QTest::qWait(150);
    EXPECT_EQ(fetchesOf("/six"), 1) << "fetched once, then not due again for six hours";
    EXPECT_EQ(fetchesOf("/twelve"), 0);
    EXPECT_EQ(settings().sourceOf(QStringLiteral("six"))->refreshedAt, now);

    // Six more hours: twelve is at 12 h 1 s and six at exactly 6 h since its fetch, so both are
    // due.
    now = now.addSecs(6 * 3600); // twelve hours for the other, six more for the first
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return settings().sourceOf(QStringLiteral("twelve"))->refreshedAt == now &&
               settings().sourceOf(QStringLiteral("six"))->refreshedAt == now;
    }));
    EXPECT_EQ(fetchesOf("/twelve"), 1);
    EXPECT_EQ(fetchesOf("/six"), 2);
    EXPECT_EQ(settings().sourceOf(QStringLiteral("twelve"))->facts.updateIntervalHours, 6)
        << "from now on the provider's interval holds for it too";

    // A fetch that fails is not tried again at every check, only after an hour.
    status = 500;
    now = now.addSecs(6 * 3600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetchesOf("/six") == 3 && !state->importing(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetchesOf("/twelve") == 2 && !state->importing(); }));
    // After the failure, checks every 20 ms make no new attempt until the hour is up.
    QTest::qWait(150);
    EXPECT_EQ(fetchesOf("/six"), 3);
    // An hour later the failed source is fetched again.
    now = now.addSecs(3600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetchesOf("/six") == 4; }));
}

TEST_F(SubscriptionSchedule, AnEndedSubscriptionIsSaidOncePerStart)
{
    AppSettings stored;
    stored.profiles = {node(1, QStringLiteral("ended"))};
    // The source was fetched just now, so nothing is due. The expiry a day back is what start-up
    // reports.
    stored.subscriptionSources = {
        {.groupId = QStringLiteral("ended"),
         .address = server.url(QStringLiteral("/ended?token=SECRET")),
         .refreshedAt = now,
         .facts = {.usage = SubscriptionUsage{.expire = now.addDays(-1).toSecsSinceEpoch()},
                   .title = QStringLiteral("Дом")}}};
    start(stored);
    const QString expired = QStringLiteral("Подписка «Дом» истекла: продлите её у провайдера.");
    // The notice for an ended subscription uses its title.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes->size() == 1; }));
    EXPECT_EQ(notes->at(0).at(0).toString(), expired);
    EXPECT_TRUE(state->log().contains(expired));

    // Fetched again, the provider still says it has ended, and its traffic is used up too:
    // nothing more is said in this run.
    lists({1});
    // expire=1 is long past and upload equals total, so the usage is both ended and exhausted.
    headers = {{"subscription-userinfo", "upload=10; download=0; total=10; expire=1"}};
    ASSERT_TRUE(runTask(state->refreshSubscription(QStringLiteral("ended"))));
    ASSERT_TRUE(settings().sourceOf(QStringLiteral("ended"))->facts.usage->exhausted());
    QTest::qWait(100);
    // Nothing more is said for the same group in this run.
    EXPECT_EQ(notes->size(), 1);
    EXPECT_EQ(state->log().count(QStringLiteral("истекла")), 1);
    EXPECT_FALSE(state->log().contains(QStringLiteral("SECRET")));

    // The next start says it again; a subscription whose traffic alone is used up is said
    // in its own words.
    settings().subscriptionSources[0].facts.usage->expire = 0;
    Store::saveNow(settings());
    // Destroys the old state first so only the new one runs.
    state.reset();
    start(Store::loadNow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes->size() == 1; }));
    // The previous refresh dropped the title, so the notice names the subscription by its origin.
    EXPECT_EQ(notes->at(0).at(0).toString(),
              QStringLiteral("Трафик подписки «http://127.0.0.1:%1» исчерпан: пополните его у провайдера.")
                  .arg(server.port()));
}

TEST_F(SettingsOperations, DomainsAreComparedAfterTheirCleaningAndEachRefusalSaysWhy)
{
    AppSettings stored;
    stored.directDomains = {QStringLiteral("example.com")};
    open(stored);
    const QString listed = QStringLiteral("Домен example.com уже в списке.");
    const QString notADomain = QStringLiteral("Это не домен. Введи имя вида example.com.");
    // Each input reduces to the listed domain once case, scheme, path, port and spaces are
    // stripped, or is refused as not a domain. A single label such as localhost counts as not a
    // domain.
    const QList<QPair<QString, std::optional<QString>>> refused = {
        {QStringLiteral("EXAMPLE.com"), listed},
        {QStringLiteral("https://example.com/path"), listed},
        {QStringLiteral("example.com:8080"), listed},
        {QStringLiteral("  http://Example.COM  "), listed},
        {QStringLiteral("not a domain"), notADomain},
        {QStringLiteral("localhost"), notADomain},
        {QString(), std::nullopt},
    };
    // An empty input returns no message and adds nothing.
    for (const auto& [typed, why] : refused) {
        EXPECT_EQ(state->addDirectDomain(typed), why) << typed.toStdString();
        EXPECT_EQ(settings().directDomains, QStringList({QStringLiteral("example.com")}))
            << typed.toStdString();
    }

    // A new domain is cleaned the same way and added, and no message is returned.
    EXPECT_EQ(state->addDirectDomain(QStringLiteral("https://Sub.Example.org/x")), std::nullopt);
    EXPECT_EQ(settings().directDomains,
              QStringList({QStringLiteral("example.com"), QStringLiteral("sub.example.org")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved().directDomains.size() == 2; }));
}

TEST_F(SettingsOperations, RemovingADomainTakesTheFirstEqualEntry)
{
    AppSettings stored;
    stored.directDomains = {QStringLiteral("a.example"), QStringLiteral("b.example"),
                            QStringLiteral("a.example")};
    open(stored);
    // Only the first of the two equal entries is removed.
    state->removeDirectDomain(QStringLiteral("a.example"));
    EXPECT_EQ(settings().directDomains,
              QStringList({QStringLiteral("b.example"), QStringLiteral("a.example")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved().directDomains.size() == 2; }));
    // An unlisted domain changes nothing.
    state->removeDirectDomain(QStringLiteral("not.listed"));
    EXPECT_EQ(settings().directDomains.size(), 2);
}

TEST_F(SettingsOperations, ChoosingAGroupSelectsItFromItsFirstProfile)
{
    AppSettings stored;
    stored.profiles = {node(1, QStringLiteral("first")), node(2, QStringLiteral("second")),
                       node(3, QStringLiteral("second"))};
    stored.selectedSubscriptionId = QStringLiteral("second");
    // Index 1 is the first profile of the group second.
    stored.activeProfileIndex = 1;
    open(stored);
    QSignalSpy changes(state.get(), &MainShellState::changed);
    // Choosing a group makes its first profile, index 0, the active one.
    state->selectSubscriptionGroup(QStringLiteral("first"));
    EXPECT_GE(changes.count(), 1) << "the window is rebuilt";
    EXPECT_EQ(settings().activeSubscriptionId(), QStringLiteral("first"));
    EXPECT_EQ(settings().activeProfileIndex, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved().selectedSubscriptionId == QStringLiteral("first"); }));
    state->selectSubscriptionGroup({});
    EXPECT_EQ(settings().activeSubscriptionId(), QStringLiteral("first"))
        << "a choice without a value is ignored";
}

TEST_F(SettingsOperations, AChangeThatCannotBeSavedIsSaidInTheWindow)
{
    open();
    QSignalSpy notifications(state.get(), &MainShellState::notificationRequested);
    QFile::remove(Store::settingsFile());
    QDir().mkpath(Store::settingsFile());
    // The add itself succeeds, and the failed save is reported later through a notification.
    EXPECT_EQ(state->addDirectDomain(QStringLiteral("example.com")), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.count() == 1; }));
    EXPECT_TRUE(
        notifications.first().at(0).toString().startsWith(QStringLiteral("Настройки не сохранены: ")));
    EXPECT_EQ(settings().directDomains, QStringList{QStringLiteral("example.com")}) << "kept in memory";
}

} // namespace
