#include "model/app_settings.h"

#include "platform/errors.h"

#include <QSet>
#include <algorithm>
#include <openssl/rand.h>

using namespace JsonText;

Json AppSettings::toJson() const
{
    Json profileArray = Json::array();
    profileArray.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(profiles.size()));
    for (const VlessProfile& p : profiles)
        profileArray.push_back(p.toJson());
    Json domainArray = Json::array();
    for (const QString& domain : directDomains)
        domainArray.push_back(fromQString(domain));

    return ObjectBuilder(6)
        .add("xray_path", fromQString(xrayPath))
        .add("profiles", std::move(profileArray))
        .add("active_profile_index", activeProfileIndex)
        .add("direct_domains", std::move(domainArray))
        .add("accent_index", accentIndex)
        .add("selected_subscription_id", fromQString(activeSubscriptionId()))
        .take();
}

AppSettings AppSettings::fromJson(const Json& object)
{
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

AppSettings AppSettings::fromJson(const Json& object, std::optional<QList<VlessProfile>> profiles)
{
    AppSettings settings;
    if (profiles)
        settings.profiles = std::move(*profiles);
    for (VlessProfile& p : settings.profiles) {
        if (p.subscriptionGroupId.isEmpty())
            p.subscriptionGroupId = kLegacyImportGroup;
    }

    settings.xrayPath = textMember(object, "xray_path", {});
    settings.activeProfileIndex = integerMember(object, "active_profile_index", 0);
    const Json* domains = member(object, "direct_domains");
    if (domains && domains->is_array()) {
        for (const Json& domain : *domains)
            settings.directDomains.append(textOf(domain));
    }
    settings.accentIndex = integerMember(object, "accent_index", 0);
    settings.selectedSubscriptionId = textMember(object, "selected_subscription_id", kLegacyImportGroup);
    return settings;
}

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

QList<VlessProfile> AppSettings::usableSelectedProfiles() const
{
    QList<VlessProfile> usable = selectedProfiles();
    usable.removeIf([](const VlessProfile& p) { return !p.isUsable(); });
    return usable;
}

qsizetype AppSettings::usableSelectedCount() const
{
    const QString active = activeSubscriptionId();
    return std::count_if(profiles.cbegin(), profiles.cend(), [&active](const VlessProfile& p) {
        return p.subscriptionGroupId == active && p.isUsable();
    });
}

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

VlessProfile& AppSettings::profile()
{
    const QString active = activeSubscriptionId();
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        if (profiles[i].subscriptionGroupId == active)
            positions.append(i);
    }
    if (positions.isEmpty()) {
        profiles.append(VlessProfile{});
        return profiles.last();
    }
    activeProfileIndex = std::clamp<qint64>(activeProfileIndex, 0, positions.size() - 1);
    return profiles[positions[activeProfileIndex]];
}

void AppSettings::selectSubscription(const QString& id)
{
    selectedSubscriptionId = id;
    activeProfileIndex = 0;
}

QString newSubscriptionId()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw PlatformError(QStringLiteral("Генератор случайных чисел недоступен."));
    const QByteArray raw(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString activeGroupLabel(AppSettings& settings)
{
    const QString active = settings.activeSubscriptionId();
    VlessProfile representative;
    bool found = false;
    for (const VlessProfile& p : settings.subscriptionGroups()) {
        if (p.subscriptionGroupId == active) {
            representative = p;
            found = true;
            break;
        }
    }
    if (!found)
        representative = settings.profile();
    if (!representative.source.isEmpty())
        return representative.source;
    return QStringLiteral("Ключ · ") + representative.subscriptionGroupId.left(6);
}
