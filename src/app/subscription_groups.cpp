/*
 * Keeps the subscription groups in the settings. importServers and refreshSubscription run one
 * import for the page, and a timer calls refreshDueSubscriptions, which walks the due groups one
 * by one. Both paths go through fetchServers. It parses or downloads the text, refreshes the group
 * that already has that address or makes a new group, then saves the settings and writes the
 * configuration. m_importing is shared by both paths: a page import is refused while a background
 * refresh runs, and a background refresh waits while a page import runs.
 */
#include "app/subscription_groups.h"

#include "app/session_context.h"
#include "app/session_texts.h"
#include "app/settings_keeper.h"
#include "import/import_merge.h"
#include "import/subscription_import_result.h"
#include "import/vless_profile_import.h"
#include "platform/detached_task.h"

#include <QPointer>
#include <algorithm>

SubscriptionGroups::SubscriptionGroups(SessionContext& context, SettingsKeeper& settings,
                                       std::function<bool()> sessionBusy, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_sessionBusy(std::move(sessionBusy))
{
    // Each timeout starts a check detached. A check that finds another still running returns at
    // once, so checks never overlap.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { startDetached(refreshDueSubscriptions()); });
}

void SubscriptionGroups::startPeriodicRefresh()
{
    // QTimer gives the first timeout one full period after this call.
    m_refreshTimer.start(m_refreshCheckPeriod);
}

void SubscriptionGroups::setRefreshCheckPeriod(std::chrono::milliseconds period)
{
    m_refreshCheckPeriod = period;
    // A stopped timer stays stopped: the new period applies once startPeriodicRefresh runs.
    if (m_refreshTimer.isActive())
        m_refreshTimer.start(period);
}

void SubscriptionGroups::forgetImportOutcome()
{
    m_importError.reset();
    m_importSummary.reset();
    // An import still running keeps running, but with the flag set it leaves summary and error
    // unset when it ends. With no import running, the flag is false.
    m_importUnseen = m_importing;
}

QCoro::Task<bool> SubscriptionGroups::importServers(QString text)
{
    // A second import while one runs, or any import once the window is closing, returns false and
    // leaves the shown outcome as it was.
    if (m_importing || m_context.closeRequested)
        co_return false;
    // The object may be destroyed while the coroutine is suspended. self then turns null, and the
    // code after the co_await checks it before touching any member.
    QPointer<SubscriptionGroups> self(this);
    m_importing = true;
    m_importUnseen = false;
    m_importError.reset();
    m_importSummary.reset();
    emit m_context.changed();

    std::optional<QString> summary;
    std::exception_ptr failure;
    // The failure is caught so that m_importing is cleared and the page learns of it through
    // importError.
    try {
        summary = co_await fetchServers(text, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    // When the page was left meanwhile, forgetImportOutcome has cleared the old outcome, and this
    // one is dropped too.
    if (!m_importUnseen) {
        m_importSummary = summary;
        if (failure)
            m_importError = importErrorText(failure, text);
    }
    m_importing = false;
    emit m_context.changed();
    // summary holds a value only when fetchServers returned normally, so any exception gives
    // false.
    co_return summary.has_value();
}

QCoro::Task<QString> SubscriptionGroups::fetchServers(QString text, bool waitForSession)
{
    QPointer<SubscriptionGroups> self(this);
    const SubscriptionImportResult result = co_await VlessProfileImport::importDetailed(text);
    if (!self)
        throw StateError(SessionTexts::importInterrupted());
    // A refresh in the background leaves a connect alone: the servers change once it is
    // over (a session that runs keeps its core, and uses them at the next connect).
    if (waitForSession)
        co_await waitUntil(
            this, [this] { return !m_sessionBusy(); }, std::chrono::milliseconds::max());
    // Checked again: the wait for the session has no deadline, and the object may be gone after
    // it.
    if (!self)
        throw StateError(SessionTexts::importInterrupted());

    // A subscription address that a group already has refreshes that group; any other
    // import makes a new group, which becomes the active one.
    AppSettings& settings = m_settings.settings();
    // The trimmed text is the key by which a known source is found and under which a new one is
    // noted.
    const QString address = text.trimmed();
    // To the second, as settings.json keeps it.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(m_context.now().toSecsSinceEpoch(), Qt::UTC);
    QString summary;
    // Only a downloaded result can match a known address: any other import always makes a new
    // group.
    const SubscriptionSource* known = result.downloaded ? settings.sourceForAddress(address) : nullptr;
    // A known source whose group has no servers left is not refreshed in place. It is imported as
    // a new group under a new id.
    if (known &&
        std::any_of(settings.profiles.cbegin(), settings.profiles.cend(),
                    [&](const VlessProfile& p) { return p.subscriptionGroupId == known->groupId; })) {
        const QString groupId = known->groupId;
        const RefreshedGroup refreshed = applyRefresh(settings, result, groupId);
        settings.noteSource(groupId, address, now, result.facts);
        summary = refreshSummaryText(refreshed, result.skipped);
    } else {
        const QString groupId = newSubscriptionId();
        const qsizetype added = applyImport(settings, result, groupId);
        // Only a downloaded import gets a source, so only such groups can be refreshed later;
        // refreshSubscription returns false for the others.
        if (result.downloaded)
            settings.noteSource(groupId, address, now, result.facts);
        summary = importSummaryText(added, result.skipped);
    }
    for (const QString& problem : result.headerProblems)
        m_context.addLog(problem);
    emit m_context.changed();
    // Checked after the settings change, so usage that was just fetched and shows the end warns at
    // once.
    warnIfActiveSubscriptionEnded();
    // The caller says why a save failed: no second message in the bar.
    m_settings.saveSettingsFile(false);
    // Awaited, so the summary is returned only after the configuration is written.
    co_await m_settings.writeConfiguration();
    co_return summary;
}

QCoro::Task<bool> SubscriptionGroups::refreshSubscription(QString groupId)
{
    // Goes through importServers so the page shows the outcome and one import at a time still
    // holds. The known address then refreshes this group in place.
    const SubscriptionSource* source = m_settings.settings().sourceOf(groupId);
    if (!source)
        co_return false;
    co_return co_await importServers(source->address);
}

void SubscriptionGroups::removeSubscriptionGroup(const QString& groupId)
{
    // An empty id is ignored and never reaches the settings.
    if (groupId.isEmpty())
        return;
    m_settings.settings().removeGroup(groupId);
    emit m_context.changed();
    m_settings.saveChange();
}

void SubscriptionGroups::selectSubscriptionGroup(const QString& id)
{
    if (id.isEmpty())
        return;
    m_settings.settings().selectSubscription(id);
    emit m_context.changed();
    m_settings.saveChange();
    warnIfActiveSubscriptionEnded();
}

QString SubscriptionGroups::groupLabel(const QString& groupId, const QString& address) const
{
    // A provider title wins. Otherwise the last non-empty source of the group's entries is used,
    // and failing that, safeSource of the address.
    if (const QString title = m_settings.settings().providerTitleOf(groupId); !title.isEmpty())
        return title;
    QString label = VlessProfileImport::safeSource(address);
    for (const VlessProfile& group : m_settings.settings().subscriptionGroups()) {
        if (group.subscriptionGroupId == groupId && !group.source.trimmed().isEmpty())
            label = group.source.trimmed();
    }
    return label;
}

QStringList SubscriptionGroups::dueGroups(const QDateTime& now) const
{
    QStringList due;
    for (const SubscriptionSource& source : std::as_const(m_settings.settings().subscriptionSources)) {
        // Example: with an interval of 12 hours, or 43200 seconds, a source refreshed 43199
        // seconds ago is skipped. One refreshed 43200 seconds ago, or never, is due.
        const qint64 interval = std::chrono::seconds(source.facts.refreshInterval()).count();
        if (source.refreshedAt.isValid() && source.refreshedAt.secsTo(now) < interval)
            continue;
        // A failed fetch is not tried again at every check.
        const QDateTime failed = m_failedAt.value(source.groupId);
        // With a 30-minute interval the retry wait is 1800 seconds. With a 12-hour interval,
        // kRetryAfterFailure caps it at 3600.
        const qint64 retry = std::min<qint64>(interval, std::chrono::seconds(kRetryAfterFailure).count());
        if (failed.isValid() && failed.secsTo(now) < retry)
            continue;
        due.append(source.groupId);
    }
    return due;
}

QCoro::Task<> SubscriptionGroups::refreshDueSubscriptions()
{
    // m_refreshingDue is cleared only after the loop, including when it breaks for a close.
    if (m_refreshingDue)
        co_return;
    QPointer<SubscriptionGroups> self(this);
    m_refreshingDue = true;
    // Noted now: sources that are refreshed or removed meanwhile are looked up again.
    const QStringList stale = dueGroups(m_context.now().toUTC());
    // One at a time, each when no connect and no other import runs.
    for (const QString& groupId : std::as_const(stale)) {
        // Waits with no deadline. m_importing is tested so that a page import finishes first, and
        // this walk sets m_importing itself below so the page cannot start one meanwhile.
        co_await waitUntil(
            this, [this] { return !m_sessionBusy() && !m_importing; }, std::chrono::milliseconds::max());
        if (!self)
            co_return;
        if (m_context.closeRequested)
            break;
        // Looked up again by id: the source may have been removed while waiting.
        const SubscriptionSource* source = m_settings.settings().sourceOf(groupId);
        if (!source)
            continue;
        const QString address = source->address;
        const QString label = groupLabel(groupId, address);
        m_importing = true;
        emit m_context.changed();
        QString said;
        bool failed = false;
        try {
            said = co_await fetchServers(address, true);
        } catch (...) {
            said = SessionTexts::refreshFailed(importErrorText(std::current_exception(), address));
            failed = true;
        }
        if (!self)
            co_return;
        // A success clears the failure time, so a later failure waits its retry counted from then.
        if (failed)
            m_failedAt.insert(groupId, m_context.now().toUTC());
        else
            m_failedAt.remove(groupId);
        m_importing = false;
        emit m_context.changed();
        // Logged under the group's label, for success and failure alike.
        m_context.addLog(SessionTexts::subscriptionRefreshed(label, said));
    }
    m_refreshingDue = false;
}

void SubscriptionGroups::warnIfActiveSubscriptionEnded()
{
    // m_endWarned is never cleared, so the warning shows at most once per run, whichever group
    // becomes active later.
    if (m_endWarned)
        return;
    const AppSettings& settings = m_settings.settings();
    const QString active = settings.activeSubscriptionId();
    const SubscriptionSource* source = settings.sourceOf(active);
    if (!source || !source->facts.usage)
        return;
    const SubscriptionUsage& usage = *source->facts.usage;
    QString warning;
    const QString name = groupLabel(active, source->address);
    // Expiry is checked before used-up traffic: when both hold, only the expiry is reported.
    if (usage.expiredAt(m_context.now()))
        warning = SessionTexts::subscriptionExpired(name);
    else if (usage.exhausted())
        warning = SessionTexts::subscriptionTrafficUsedUp(name);
    if (warning.isEmpty())
        return;
    m_endWarned = true;
    m_context.addLog(warning);
    // The settings may have been read before the window bound itself to the controller:
    // the message waits for the event loop.
    QMetaObject::invokeMethod(
        this, [this, warning] { emit m_context.notificationRequested(warning); }, Qt::QueuedConnection);
}
