#pragma once

// The subscription groups as the settings page edits them: an import of pasted text, the
// refresh of a group from its address (on request, and behind the window once its
// interval has passed), its removal, the choice of the active group, and the state of the
// import the page shows.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class SessionContext;
class SettingsKeeper;

class SubscriptionGroups : public QObject {
    Q_OBJECT
public:
    // How often the window looks for subscriptions whose interval has passed: often enough
    // that a fetch is at most this late, rarely enough to cost nothing.
    static constexpr std::chrono::milliseconds kRefreshCheckPeriod{60 * 1000};
    // A fetch behind the window that failed is tried again after this long at the most
    // (sooner when the subscription's own interval is shorter), not at every check.
    static constexpr std::chrono::hours kRetryAfterFailure{1};

    // sessionBusy tells whether a connect or disconnect runs: a refresh in the background
    // waits for it to end.
    SubscriptionGroups(SessionContext& context, SettingsKeeper& settings, std::function<bool()> sessionBusy,
                       QObject* parent = nullptr);

    // Imports the pasted text as a new subscription group and makes it the active one.
    // True once the servers are saved. One import runs at a time.
    QCoro::Task<bool> importServers(QString text);
    bool importing() const { return m_importing; }
    // The failure or the summary of the last import, until the settings page is left.
    const std::optional<QString>& importError() const { return m_importError; }
    const std::optional<QString>& importSummary() const { return m_importSummary; }
    // The settings page was left: what it said about the last import goes, and an import
    // still running finishes its work and shows nothing.
    void forgetImportOutcome();

    // Fetches the group's servers again from the address it was made from, as an import
    // of that address does: the group keeps its id and whether it is the active one.
    QCoro::Task<bool> refreshSubscription(QString groupId);
    // The subscriptions last fetched at least their interval ago (the provider's, else
    // 12 hours), one at a time, each logged. Runs at start, then on every check of the
    // periodic timer; a run while one is under way does nothing.
    QCoro::Task<> refreshDueSubscriptions();
    // Starts looking for due subscriptions every check period.
    void startPeriodicRefresh();
    // Tests shorten the check period; a running timer takes it at once.
    void setRefreshCheckPeriod(std::chrono::milliseconds period);
    // Once per run: when the active group's subscription has ended or its traffic is used
    // up, says so in the log and the window.
    void warnIfActiveSubscriptionEnded();
    // Removes the group and its servers; when it was the active group, the fallback group
    // becomes active.
    void removeSubscriptionGroup(const QString& groupId);
    void selectSubscriptionGroup(const QString& id);

private:
    // Imports the text into the settings (refreshing the group of a known subscription
    // address, else as a new active group) and saves; returns the summary. Throws the
    // import's or the save's failure. With waitForSession the servers change only once no
    // connect runs.
    QCoro::Task<QString> fetchServers(QString text, bool waitForSession);
    // The group's label as the picker shows it; never the address itself.
    QString groupLabel(const QString& groupId, const QString& address) const;
    // The group ids whose subscription is due at that moment.
    QStringList dueGroups(const QDateTime& now) const;

    SessionContext& m_context;
    SettingsKeeper& m_settings;
    std::function<bool()> m_sessionBusy;
    bool m_importing = false;
    // The settings page was left while the import ran: its outcome is not shown.
    bool m_importUnseen = false;
    std::optional<QString> m_importError;
    std::optional<QString> m_importSummary;
    QTimer m_refreshTimer;
    std::chrono::milliseconds m_refreshCheckPeriod = kRefreshCheckPeriod;
    bool m_refreshingDue = false;
    // When a fetch behind the window last failed, per group, for this run only.
    QHash<QString, QDateTime> m_failedAt;
    bool m_endWarned = false;
};
