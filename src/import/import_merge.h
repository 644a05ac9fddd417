#pragma once

// What an import does to the settings once the servers have arrived, and the lines the
// settings page shows about it, kept apart from the page so they run without a window.

#include <QList>
#include <QString>
#include <exception>

struct AppSettings;
struct SubscriptionImportResult;
struct VlessProfile;

struct MergedProfiles {
    QList<VlessProfile> profiles;
    // How many imported profiles were appended.
    qsizetype added = 0;
};

// The usable stored profiles in their order (the unusable ones are dropped), followed by
// every imported profile, stamped with groupId, whose group id + "/" + dedupeKey is not
// yet among them.
MergedProfiles mergeImportedProfiles(const QList<VlessProfile>& stored, QList<VlessProfile> imported,
                                     const QString& groupId);

// Merges the result into the settings under groupId, makes that group the active one with
// its first profile, and returns the number of profiles added.
qsizetype applyImport(AppSettings& settings, const SubscriptionImportResult& result, const QString& groupId);

// What refreshing a group changed.
struct RefreshedGroup {
    qsizetype added = 0;   // servers the group did not have
    qsizetype removed = 0; // servers it had that the subscription no longer lists
};

// Replaces the group's servers by the imported ones, stamped with its id, where its first
// server stood (at the end when it had none). The group keeps its id, the active group
// stays as it was, and the other groups are left alone.
RefreshedGroup applyRefresh(AppSettings& settings, const SubscriptionImportResult& result,
                            const QString& groupId);

// "Подписка обновлена: N новых узлов добавлено, M узлов удалено · K неподдерживаемых/
// повторных пропущено", each count with its Russian form.
QString refreshSummaryText(const RefreshedGroup& refreshed, qint64 skipped);

// "N новых узлов добавлено · K неподдерживаемых/повторных пропущено", each count with
// the Russian form it takes ("1 новый узел добавлен", "3 новых узла добавлено").
QString importSummaryText(qsizetype added, qint64 skipped);

// The failure's text form as the page shows it. Whatever web address appears in it is
// cut down to its source label, so an access token in a subscription address (or in an
// address it redirected to) never reaches the screen; importedText is the pasted text,
// whose path and query are hidden wherever they appear.
QString importErrorText(const std::exception_ptr& failure, const QString& importedText);
