#pragma once

// The whole persistent state of the client: the stored servers, the chosen
// subscription group, the direct domains, a custom core path and two indices.

#include "model/subscription_facts.h"
#include "model/vless_profile.h"

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

// Profiles read from an older file without a group id form this group.
inline const QString kLegacyImportGroup = QStringLiteral("legacy-import");

// Where a subscription group's servers come from, so that the group can be refreshed: the
// text the user imported (a subscription address, or an encrypted link or wrapper around
// one) in full, when its servers were last fetched, and what the provider said about it
// then. The address may hold an access token: it lives in settings.json alone, which is
// the user's only, never on screen or in the log.
struct SubscriptionSource {
    QString groupId;
    QString address;
    // Invalid when unknown.
    QDateTime refreshedAt;
    SubscriptionFacts facts{};
    // Members a newer build wrote that this one does not read: kept as they were, so
    // saving here loses nothing of theirs. A JSON object.
    Json otherMembers = Json::object();
    bool operator==(const SubscriptionSource&) const = default;
};

struct AppSettings {
    QString xrayPath{};
    QList<VlessProfile> profiles = {VlessProfile{}};
    qint64 activeProfileIndex = 0;
    QStringList directDomains{};
    qint64 accentIndex = 0;
    QString selectedSubscriptionId{};
    // The dedupeKey of a server known to work (the best of a latency check, or the server
    // of a good session); the key outlives reordering and a new import of the same
    // server. Empty: none known.
    QString goodNodeKey{};
    // The groups that came from a subscription address, in the order they were made.
    QList<SubscriptionSource> subscriptionSources{};
    // Where the window was and how large, for the next run; none until it has been placed.
    std::optional<QRect> windowGeometry{};
    // The client as a desktop program, each off until the user turns it on: the close
    // button hides the window in the tray, the active group connects at start, Russian
    // sites bypass the tunnel. Starting at log-in is not kept here: the system's own entry
    // is the only record of it.
    bool closeToTray = false;
    bool connectAtStart = false;
    bool russianSitesDirect = false;
    // The tray has once told where the window went on close.
    bool trayHintShown = false;
    // Top-level members a newer build wrote that this one does not read, kept as they
    // were and written after the known ones. A JSON object.
    Json otherMembers = Json::object();

    // The settings.json object: the six members of the settings in their order, the good
    // node, the subscription sources when there are any, then, once the window has been
    // placed, "window" with its place and size, then each switch that is on.
    Json toJson() const;
    // The text of settings.json: toJson() written indented, straight from the records.
    QByteArray toIndentedJson() const;
    // Lenient reader: never fails on a decoded JSON object.
    static AppSettings fromJson(const Json& object);
    // The same reading with the profiles already read from the "profiles" array (nothing
    // when that member is absent or not an array); the object's own "profiles" is ignored.
    static AppSettings fromJson(const Json& object, std::optional<QList<VlessProfile>> profiles);

    // The chosen group when it still has profiles, else the last profile's group.
    QString activeSubscriptionId() const;
    // The profiles of the active group, in stored order.
    QList<VlessProfile> selectedProfiles() const;
    // The selected profiles that are usable (server and uuid both set), in stored order.
    QList<VlessProfile> usableSelectedProfiles() const;
    // How many selected profiles are usable, without copying any: what the views show.
    qsizetype usableSelectedCount() const;
    // One representative per group, in order of first appearance.
    QList<VlessProfile> subscriptionGroups() const;
    // The active profile, the index clamped only for the lookup; a default profile when no
    // profile is selected. Changes nothing; the reference stays valid until profiles changes.
    const VlessProfile& profile() const;
    // The active profile as profile() finds it: none when no profile is selected.
    const VlessProfile* activeProfile() const;
    // The repair that the readers take for granted, made once where the settings are
    // loaded: appends a default profile when there is none, else clamps
    // activeProfileIndex into the active group.
    void ensureActiveProfile();

    void selectSubscription(const QString& id);
    // Remembers the server as the one known to work. The caller saves.
    void rememberGoodNode(const VlessProfile& node);

    // The source of a group, or of the group made from an address; none when the group
    // was not made from a subscription address.
    const SubscriptionSource* sourceOf(const QString& groupId) const;
    const SubscriptionSource* sourceForAddress(const QString& address) const;
    // Notes where the group's servers came from, when, and what the provider said about
    // them; replaces an earlier note, keeping the members this build does not read.
    void noteSource(const QString& groupId, const QString& address, const QDateTime& refreshedAt,
                    const SubscriptionFacts& facts = {});
    // The provider's name of the group, empty when it gave none.
    QString providerTitleOf(const QString& groupId) const;
    // Removes the group's servers and its source. When it was the active group, the
    // fallback group (the last profile's) becomes active. The caller saves.
    void removeGroup(const QString& groupId);
};

// A fresh group id: 16 secure random bytes in unpadded URL-safe Base64 (22 characters).
QString newSubscriptionId();

// The label of the active group: its source, or "Ключ · " and the id's first six
// characters.
QString activeGroupLabel(const AppSettings& settings);
