/*
 * Turns AppSettings to and from the settings.json object and works out which servers are selected.
 * Two writers share the member list: toJson builds a tree and toIndentedJson streams text. Both
 * walk storedMembers and sourceMembers, so the members and their order are defined once, and each
 * writer's visitor branches on the C++ type of the value it receives. Reading is lenient: a
 * missing or malformed member takes its default, and any top-level or source member this build
 * does not read is kept in otherMembers and written back last. The selection is the group named by
 * selectedSubscriptionId when a profile has it, otherwise the last profile's group, and
 * activeProfileIndex counts within that group only.
 */
#include "model/app_settings.h"

#include "platform/errors.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <openssl/rand.h>

using namespace JsonText;

namespace {

// The switches of the settings.json object in their order, each with its value.
std::array<std::pair<const char*, bool>, 4> switchMembers(const AppSettings& settings)
{
    // The switches are written in this order.
    return {{{"close_to_tray", settings.closeToTray},
             {"connect_at_start", settings.connectAtStart},
             {"russian_sites_direct", settings.russianSitesDirect},
             {"tray_hint_shown", settings.trayHintShown}}};
}

// The members of the settings.json object in their order, each given to put(key, value)
// as a QString, qint64, the profiles, the direct domains or the window's rectangle. The
// good node and the window come after the six members every reader of the file knows,
// and the members kept for a newer build (a JSON object, given with no key) last. A
// member added here is named in kReadMembers too.
template <typename Put> void storedMembers(const AppSettings& settings, Put&& put)
{
    // These calls fix the member order for both writers. Every value type passed here needs a
    // branch in both visitors, and every key must also appear in kReadMembers, or reading would
    // keep it a second time as an unknown member.
    put("xray_path", settings.xrayPath);
    put("profiles", settings.profiles);
    put("active_profile_index", settings.activeProfileIndex);
    put("direct_domains", settings.directDomains);
    put("accent_index", settings.accentIndex);
    // The stored choice is the resolved one. A choice naming a group that has no profile is
    // therefore saved as the last profile's group, or as empty when there are no profiles.
    put("selected_subscription_id", settings.activeSubscriptionId());
    put("good_node", settings.goodNodeKey);
    // An empty source list and an unknown window are left out, not written as empty or null.
    if (!settings.subscriptionSources.isEmpty())
        put("subscription_sources", settings.subscriptionSources);
    if (settings.windowGeometry)
        put("window", *settings.windowGeometry);
    // A switch that is off is not written, so that the file of a user who never touched
    // one stays as it was.
    for (const auto& [key, on] : switchMembers(settings)) {
        if (on)
            put(key, true);
    }
    // The null key marks the kept members. The visitors spread them into the object after all the
    // known members.
    put(nullptr, settings.otherMembers);
}

// Every top-level member this build reads; any other is kept for the build that wrote it.
constexpr std::string_view kReadMembers[] = {"xray_path",
                                             "profiles",
                                             "active_profile_index",
                                             "direct_domains",
                                             "accent_index",
                                             "selected_subscription_id",
                                             "good_node",
                                             "subscription_sources",
                                             "window",
                                             "close_to_tray",
                                             "connect_at_start",
                                             "russian_sites_direct",
                                             "tray_hint_shown"};

// The members of a source object this build reads.
constexpr std::string_view kSourceMembers[] = {"group", "address", "refreshed_at",
                                               "title", "upload",  "download",
                                               "total", "expire",  "update_interval_hours"};

// A linear search; the longest list holds 13 names.
template <std::size_t N> bool isOneOf(std::string_view key, const std::string_view (&names)[N])
{
    return std::find(std::begin(names), std::end(names), key) != std::end(names);
}

// The members of the object that are not among the names, in their order.
template <std::size_t N> Json membersBesides(const Json& object, const std::string_view (&names)[N])
{
    // Emplacing into the object's pair list keeps the members in the file's order.
    Json others = Json::object();
    for (const auto& [key, value] : object.items()) {
        if (!isOneOf(key, names))
            others.get_ref<Json::object_t&>().emplace_back(key, value);
    }
    return others;
}

// The members of a source object in their order, each given to put(key, value) as a
// QString, a qint64 or the JSON of the members kept for a newer build. What the provider
// said is written only when it said it, so the object of a source without it reads as
// an older build wrote it.
template <typename Put> void sourceMembers(const SubscriptionSource& source, Put&& put)
{
    put("group", source.groupId);
    put("address", source.address);
    // A valid time is written as ISO 8601 in UTC; an invalid one is written as an empty string.
    put("refreshed_at",
        source.refreshedAt.isValid() ? source.refreshedAt.toUTC().toString(Qt::ISODate) : QString());
    const SubscriptionFacts& facts = source.facts;
    if (!facts.title.isEmpty())
        put("title", facts.title);
    // The four usage counts are written together or not at all.
    if (facts.usage) {
        put("upload", facts.usage->upload);
        put("download", facts.usage->download);
        put("total", facts.usage->total);
        put("expire", facts.usage->expire);
    }
    if (facts.updateIntervalHours)
        put("update_interval_hours", qint64(*facts.updateIntervalHours));
    put(nullptr, source.otherMembers);
}

// A count the provider sent, as stored: absent, negative or not a whole number reads as 0.
qint64 countMember(const Json& object, const char* key)
{
    // For example, -5 gives 0, and a missing member gives 0.
    return std::max<qint64>(0, integerMember(object, key, 0));
}

SubscriptionFacts factsOf(const Json& source)
{
    SubscriptionFacts facts;
    facts.title = textMember(source, "title", {});
    // Usage exists when any one of the four members is present, and the missing ones then read as
    // 0. For example, a source with only "total": 100 gives upload 0, download 0, total 100 and
    // expire 0.
    if (!isAbsent(source, "upload") || !isAbsent(source, "download") || !isAbsent(source, "total") ||
        !isAbsent(source, "expire")) {
        facts.usage = SubscriptionUsage{.upload = countMember(source, "upload"),
                                        .download = countMember(source, "download"),
                                        .total = countMember(source, "total"),
                                        .expire = countMember(source, "expire")};
    }
    const qint64 hours = integerMember(source, "update_interval_hours", 0);
    // A value outside the range from kMinIntervalHours to kMaxIntervalHours leaves the interval
    // unset.
    if (hours >= SubscriptionFacts::kMinIntervalHours && hours <= SubscriptionFacts::kMaxIntervalHours)
        facts.updateIntervalHours = static_cast<int>(hours);
    return facts;
}

QList<SubscriptionSource> sourcesOf(const Json* sources)
{
    QList<SubscriptionSource> read;
    // A missing member, or one that is not an array, gives no sources; entries that are not
    // objects are skipped.
    if (!sources || !sources->is_array())
        return read;
    for (const Json& source : *sources) {
        if (!source.is_object())
            continue;
        // An empty or unparseable time gives an invalid QDateTime, which sourceMembers writes back
        // as an empty string.
        SubscriptionSource entry{
            .groupId = textMember(source, "group", {}),
            .address = textMember(source, "address", {}),
            .refreshedAt = QDateTime::fromString(textMember(source, "refreshed_at", {}), Qt::ISODate),
            .facts = factsOf(source),
            .otherMembers = membersBesides(source, kSourceMembers)};
        // A source without its group or its address names nothing that can be refreshed.
        if (!entry.groupId.isEmpty() && !entry.address.isEmpty())
            read.append(std::move(entry));
    }
    return read;
}

// The members of the "window" object, in their order.
constexpr const char* kWindowMembers[] = {"x", "y", "width", "height"};

std::array<qint64, 4> windowMemberValues(const QRect& window)
{
    return {window.x(), window.y(), window.width(), window.height()};
}

// The window's place and size, read as leniently as the rest of the file: a member that
// is missing, not a whole number or far beyond any screen leaves the place to be chosen
// afresh, as it is for a file from before the window was kept.
std::optional<QRect> windowGeometryOf(const Json* window)
{
    // Each of the four members must be present and read as a whole number through parseInteger on
    // its text.
    constexpr qint64 kReach = 100000;
    if (!window || !window->is_object())
        return std::nullopt;
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Json* value = member(*window, kWindowMembers[i]);
        const std::optional<qint64> number = value ? parseInteger(textOf(*value)) : std::nullopt;
        // The bound of plus or minus 100000 also keeps the cast to int below from overflowing.
        if (!number || *number < -kReach || *number > kReach)
            return std::nullopt;
        values[i] = static_cast<int>(*number);
    }
    // For example, a width of 0 or a height of -1 throws away the whole rectangle.
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

} // namespace

Json AppSettings::toJson() const
{
    ObjectBuilder object(13);
    storedMembers(*this, [&object](const char* key, const auto& value) {
        using Value = std::decay_t<decltype(value)>;
        // There is one branch for each type storedMembers passes; qint64 and bool values fall
        // through to the last branch.
        if constexpr (std::is_same_v<Value, QList<VlessProfile>>) {
            Json array = Json::array();
            array.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(value.size()));
            for (const VlessProfile& p : value)
                array.push_back(p.toJson());
            object.add(key, std::move(array));
        } else if constexpr (std::is_same_v<Value, QStringList>) {
            Json array = Json::array();
            for (const QString& text : value)
                array.push_back(fromQString(text));
            object.add(key, std::move(array));
        } else if constexpr (std::is_same_v<Value, QList<SubscriptionSource>>) {
            Json array = Json::array();
            for (const SubscriptionSource& source : value) {
                Json entry(Json::value_t::object);
                // Source members go straight into the entry's pair list in order, and the kept
                // members are appended after them.
                sourceMembers(source, [&entry](const char* member, const auto& field) {
                    using Field = std::decay_t<decltype(field)>;
                    if constexpr (std::is_same_v<Field, Json>) {
                        for (const auto& [other, otherValue] : field.items())
                            entry.get_ref<Json::object_t&>().emplace_back(other, otherValue);
                    } else if constexpr (std::is_same_v<Field, QString>) {
                        entry.get_ref<Json::object_t&>().emplace_back(member, fromQString(field));
                    } else {
                        entry.get_ref<Json::object_t&>().emplace_back(member, Json(field));
                    }
                });
                array.push_back(std::move(entry));
            }
            object.add(key, std::move(array));
        } else if constexpr (std::is_same_v<Value, Json>) {
            // The kept members are added under their own keys, and the null key is not used.
            for (const auto& [other, otherValue] : value.items())
                object.add(other.c_str(), otherValue);
        } else if constexpr (std::is_same_v<Value, QString>) {
            object.add(key, fromQString(value));
        } else if constexpr (std::is_same_v<Value, QRect>) {
            ObjectBuilder window(4);
            const std::array<qint64, 4> values = windowMemberValues(value);
            for (std::size_t i = 0; i < values.size(); ++i)
                window.add(kWindowMembers[i], Json(values[i]));
            object.add(key, window.take());
        } else {
            object.add(key, Json(value));
        }
    });
    return object.take();
}

// Writes the same members in the same order as toJson, but streams them straight to the Writer
// instead of building a tree.
QByteArray AppSettings::toIndentedJson() const
{
    // Saving 5000 servers through a tree would cost more than writing the text itself.
    Writer out(Writer::Form::Indented);
    out.beginObject();
    storedMembers(*this, [&out](const char* key, const auto& value) {
        using Value = std::decay_t<decltype(value)>;
        // The kept members have no key of their own, so this branch returns early and no null key
        // is ever written.
        if constexpr (std::is_same_v<Value, Json>) {
            for (const auto& [other, otherValue] : value.items()) {
                out.key(other);
                out.value(otherValue);
            }
            return;
        } else {
            // For every other value the key is written first, and the branch below writes its
            // value.
            out.key(key);
        }
        if constexpr (std::is_same_v<Value, QList<VlessProfile>>) {
            out.beginArray();
            for (const VlessProfile& p : value)
                p.writeJson(out);
            out.endArray();
        } else if constexpr (std::is_same_v<Value, QStringList>) {
            out.beginArray();
            for (const QString& text : value)
                out.value(text);
            out.endArray();
        } else if constexpr (std::is_same_v<Value, QList<SubscriptionSource>>) {
            out.beginArray();
            for (const SubscriptionSource& source : value) {
                out.beginObject();
                sourceMembers(source, [&out](const char* member, const auto& field) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(field)>, Json>) {
                        for (const auto& [other, otherValue] : field.items()) {
                            out.key(other);
                            out.value(otherValue);
                        }
                    } else {
                        out.key(member);
                        out.value(field);
                    }
                });
                out.endObject();
            }
            out.endArray();
        } else if constexpr (std::is_same_v<Value, QRect>) {
            out.beginObject();
            const std::array<qint64, 4> values = windowMemberValues(value);
            for (std::size_t i = 0; i < values.size(); ++i) {
                out.key(kWindowMembers[i]);
                out.value(values[i]);
            }
            out.endObject();
        } else {
            // QString, qint64 and bool values are written directly.
            out.value(value);
        }
    });
    out.endObject();
    return out.take();
}

AppSettings AppSettings::fromJson(const Json& object)
{
    // profiles stays nullopt when "profiles" is missing or is not an array; elements that are not
    // objects are dropped.
    std::optional<QList<VlessProfile>> profiles;
    const Json* profileArray = member(object, "profiles");
    if (profileArray && profileArray->is_array()) {
        profiles.emplace();
        profiles->reserve(static_cast<qsizetype>(profileArray->size()));
        for (const Json& element : *profileArray) {
            if (element.is_object())
                profiles->append(VlessProfile::fromJson(element));
        }
    }
    return fromJson(object, std::move(profiles));
}

// When profiles is nullopt, the default list is kept.
AppSettings AppSettings::fromJson(const Json& object, std::optional<QList<VlessProfile>> profiles)
{
    AppSettings settings;
    if (profiles)
        settings.profiles = std::move(*profiles);
    // A profile with no group is put into kLegacyImportGroup, which is also the default selection
    // read below.
    for (VlessProfile& p : settings.profiles) {
        if (p.subscriptionGroupId.isEmpty())
            p.subscriptionGroupId = kLegacyImportGroup;
    }

    settings.xrayPath = textMember(object, "xray_path", {});
    // A missing index reads as 0; activeProfile and ensureActiveProfile clamp it later.
    settings.activeProfileIndex = integerMember(object, "active_profile_index", 0);
    const Json* domains = member(object, "direct_domains");
    if (domains && domains->is_array()) {
        // Each entry is taken through textOf, whatever its JSON type.
        for (const Json& domain : *domains)
            settings.directDomains.append(textOf(domain));
    }
    settings.accentIndex = integerMember(object, "accent_index", 0);
    settings.selectedSubscriptionId = textMember(object, "selected_subscription_id", kLegacyImportGroup);
    settings.goodNodeKey = textMember(object, "good_node", {});
    settings.subscriptionSources = sourcesOf(member(object, "subscription_sources"));
    settings.windowGeometry = windowGeometryOf(member(object, "window"));
    // On only when the file says true, as written or as text; anything else leaves it off.
    const auto on = [&object](const char* key) { return textMember(object, key, {}) == u"true"; };
    settings.closeToTray = on("close_to_tray");
    settings.connectAtStart = on("connect_at_start");
    settings.russianSitesDirect = on("russian_sites_direct");
    settings.trayHintShown = on("tray_hint_shown");
    // Only an object has members to keep; any other value leaves otherMembers at its default.
    if (object.is_object())
        settings.otherMembers = membersBesides(object, kReadMembers);
    return settings;
}

// For example, a selection of "b" with profiles in groups a, a and c gives "c", the last profile's
// group; with no profiles the result is empty.
QString AppSettings::activeSubscriptionId() const
{
    if (!selectedSubscriptionId.isEmpty()) {
        for (const VlessProfile& p : profiles) {
            if (p.subscriptionGroupId == selectedSubscriptionId)
                return selectedSubscriptionId;
        }
    }
    if (profiles.isEmpty())
        return {};
    return profiles.last().subscriptionGroupId;
}

QList<VlessProfile> AppSettings::selectedProfiles() const
{
    const QString active = activeSubscriptionId();
    QList<VlessProfile> selected;
    for (const VlessProfile& p : profiles) {
        if (p.subscriptionGroupId == active)
            selected.append(p);
    }
    return selected;
}

// Keeps only the usable profiles of the selected group, in their order.
QList<VlessProfile> AppSettings::usableSelectedProfiles() const
{
    QList<VlessProfile> usable = selectedProfiles();
    usable.removeIf([](const VlessProfile& p) { return !p.isUsable(); });
    return usable;
}

// Counts the same set as usableSelectedProfiles without copying any profiles.
qsizetype AppSettings::usableSelectedCount() const
{
    const QString active = activeSubscriptionId();
    return std::count_if(profiles.cbegin(), profiles.cend(), [&active](const VlessProfile& p) {
        return p.subscriptionGroupId == active && p.isUsable();
    });
}

// Returns the first profile of each group, in list order; profiles with an empty group are
// skipped.
QList<VlessProfile> AppSettings::subscriptionGroups() const
{
    QList<VlessProfile> groups;
    QSet<QString> seen;
    for (const VlessProfile& p : profiles) {
        if (p.subscriptionGroupId.isEmpty() || seen.contains(p.subscriptionGroupId))
            continue;
        seen.insert(p.subscriptionGroupId);
        groups.append(p);
    }
    return groups;
}

namespace {

// Where in the profiles the selected ones stand.
QList<qsizetype> selectedPositions(const AppSettings& settings)
{
    // The result holds indexes into profiles, while activeProfileIndex is a position within this
    // list, not within profiles.
    const QString active = settings.activeSubscriptionId();
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < settings.profiles.size(); ++i) {
        if (settings.profiles[i].subscriptionGroupId == active)
            positions.append(i);
    }
    return positions;
}

} // namespace

const VlessProfile& AppSettings::profile() const
{
    // A static blank record stands in when no profile is selected, so the returned reference stays
    // valid.
    static const VlessProfile none;
    const VlessProfile* active = activeProfile();
    return active ? *active : none;
}

void AppSettings::ensureActiveProfile()
{
    const QList<qsizetype> positions = selectedPositions(*this);
    // With no profile in the resolved group, a blank record is appended and the index is left as
    // it was.
    if (positions.isEmpty()) {
        profiles.append(VlessProfile{});
        return;
    }
    // For example, an index of 7 in a group of three profiles becomes 2, and a negative index
    // becomes 0.
    activeProfileIndex = std::clamp<qint64>(activeProfileIndex, 0, positions.size() - 1);
}

const VlessProfile* AppSettings::activeProfile() const
{
    const QList<qsizetype> positions = selectedPositions(*this);
    if (positions.isEmpty())
        return nullptr;
    // Applies the same clamp without storing it. For example, an index of 5 with positions {1, 4}
    // selects profiles[4].
    return &profiles[positions[std::clamp<qint64>(activeProfileIndex, 0, positions.size() - 1)]];
}

void AppSettings::selectSubscription(const QString& id)
{
    selectedSubscriptionId = id;
    // The index restarts at the first profile of the new group.
    activeProfileIndex = 0;
}

void AppSettings::rememberGoodNode(const VlessProfile& node)
{
    // Only the key is kept, to be matched later against dedupeKey.
    goodNodeKey = node.dedupeKey();
}

QString newSubscriptionId()
{
    // 16 random bytes in URL-safe Base64 without padding give a 22-character id.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw PlatformError(QStringLiteral("Генератор случайных чисел недоступен."));
    const QByteArray raw(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString activeGroupLabel(const AppSettings& settings)
{
    const QString active = settings.activeSubscriptionId();
    VlessProfile representative;
    bool found = false;
    for (const VlessProfile& p : settings.subscriptionGroups()) {
        // The group's first profile serves as its representative.
        if (p.subscriptionGroupId == active) {
            representative = p;
            found = true;
            break;
        }
    }
    // When no group matches the resolved id, profile() supplies the active record or the blank
    // one.
    if (!found)
        representative = settings.profile();
    // The label is the provider's title if there is one, then the profile's source, then "Ключ · "
    // followed by the first six characters of the group id.
    if (const QString title = settings.providerTitleOf(representative.subscriptionGroupId); !title.isEmpty())
        return title;
    if (!representative.source.isEmpty())
        return representative.source;
    return QStringLiteral("Ключ · ") + representative.subscriptionGroupId.left(6);
}

const SubscriptionSource* AppSettings::sourceOf(const QString& groupId) const
{
    // Returns the first source of the group; any later duplicate is never found.
    for (const SubscriptionSource& source : subscriptionSources) {
        if (source.groupId == groupId)
            return &source;
    }
    return nullptr;
}

const SubscriptionSource* AppSettings::sourceForAddress(const QString& address) const
{
    for (const SubscriptionSource& source : subscriptionSources) {
        if (source.address == address)
            return &source;
    }
    return nullptr;
}

void AppSettings::noteSource(const QString& groupId, const QString& address, const QDateTime& refreshedAt,
                             const SubscriptionFacts& facts)
{
    // Updates the first source of the group in place and replaces its facts whole, keeping its
    // otherMembers. A group with no source is appended with no kept members.
    for (SubscriptionSource& source : subscriptionSources) {
        if (source.groupId == groupId) {
            source.address = address;
            source.refreshedAt = refreshedAt;
            // What the provider says now; what it no longer says is no longer true.
            source.facts = facts;
            return;
        }
    }
    subscriptionSources.append(
        {.groupId = groupId, .address = address, .refreshedAt = refreshedAt, .facts = facts});
}

QString AppSettings::providerTitleOf(const QString& groupId) const
{
    const SubscriptionSource* source = sourceOf(groupId);
    return source ? source->facts.title : QString();
}

void AppSettings::removeGroup(const QString& groupId)
{
    // Both the profiles and the sources of the group are removed.
    profiles.removeIf([&groupId](const VlessProfile& p) { return p.subscriptionGroupId == groupId; });
    subscriptionSources.removeIf([&groupId](const SubscriptionSource& s) { return s.groupId == groupId; });
    if (selectedSubscriptionId == groupId) {
        // The fallback group, as for a choice that names a group no longer there.
        selectedSubscriptionId.clear();
        activeProfileIndex = 0;
    }
}
