/*
 * Turns AppSettings into the SettingsValues the settings page shows. These are the active server's
 * one-line address, one GroupEntry per subscription group with its label, picker text, facts and
 * refresh age, the group the picker starts on, and the domain list and switch states.
 * refreshedAgoText and settingsFooterText build the page's short status lines. Every result comes
 * from the arguments alone, `now` included, so the same inputs always give the same values.
 */
#include "ui/settings/settings_values.h"

#include "model/app_settings.h"
#include "platform/russian_plural.h"
#include "ui/subscription_facts_text.h"

namespace {

// Provider title if the settings have one, else the trimmed source, else "Подписка · " with the
// first six characters of the group id.
QString groupLabel(const AppSettings& settings, const VlessProfile& representative)
{
    if (const QString title = settings.providerTitleOf(representative.subscriptionGroupId); !title.isEmpty())
        return title;
    const QString source = representative.source.trimmed();
    return source.isEmpty() ? QStringLiteral("Подписка · ") + representative.subscriptionGroupId.left(6)
                            : source;
}

QString groupEntryText(const QString& label, const VlessProfile& representative, const QString& activeId)
{
    // Only the active group gets "выбрана" after the separator; every other entry ends with " · ".
    QString text = label + QStringLiteral(" · ");
    if (representative.subscriptionGroupId == activeId)
        text += QStringLiteral("выбрана");
    return text;
}

QString activeServerLine(const VlessProfile& profile)
{
    // No server means an empty line; server "a.b", port 443, network "tcp" gives "a.b:443 · VLESS
    // TCP " followed by the upper-cased security.
    if (profile.server.isEmpty())
        return {};
    return profile.server + QLatin1Char(':') + QString::number(profile.port) + QStringLiteral(" · VLESS ") +
           profile.network.toUpper() + QLatin1Char(' ') + profile.security().toUpper();
}

} // namespace

QString refreshedAgoText(const QDateTime& refreshedAt, const QDateTime& now)
{
    // Clamped at zero, so a refresh time later than now reads as just now. 7200 s gives 120 min, 2
    // h, 0 days, hence "обновлено 2 ч назад".
    const qint64 seconds = std::max<qint64>(0, refreshedAt.secsTo(now));
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    QString ago;
    if (minutes < 1)
        return QStringLiteral("обновлено только что");
    if (hours < 1)
        ago = QString::number(minutes) + QStringLiteral(" мин");
    else if (days < 1)
        ago = QString::number(hours) + QStringLiteral(" ч");
    else
        ago =
            RussianPlural::count(days, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней"));
    return QStringLiteral("обновлено ") + ago + QStringLiteral(" назад");
}

SettingsValues settingsValuesOf(const AppSettings& settings, const QDateTime& now)
{
    SettingsValues values;
    if (const VlessProfile* active = settings.activeProfile())
        values.activeServerLine = activeServerLine(*active);
    const QString activeId = settings.activeSubscriptionId();
    const QList<VlessProfile> groups = settings.subscriptionGroups();
    values.groups.reserve(groups.size());
    bool activeListed = false;
    for (const VlessProfile& group : groups) {
        const QString label = groupLabel(settings, group);
        GroupEntry entry{.id = group.subscriptionGroupId,
                         .text = groupEntryText(label, group, activeId),
                         .label = label,
                         .refreshable = false,
                         .refreshedText = {},
                         .facts = SubscriptionFactsText::ofGroup(settings, group.subscriptionGroupId, now)};
        // Only groups with a stored source can be refreshed; an invalid refreshedAt leaves the age
        // text empty.
        if (const SubscriptionSource* source = settings.sourceOf(group.subscriptionGroupId)) {
            entry.refreshable = true;
            if (source->refreshedAt.isValid())
                entry.refreshedText = refreshedAgoText(source->refreshedAt, now);
        }
        values.groups.append(std::move(entry));
        activeListed = activeListed || group.subscriptionGroupId == activeId;
    }
    // If the active id matches no group, the picker falls back to the last group; with no groups
    // pickerValue stays at its default.
    if (!groups.isEmpty())
        values.pickerValue = activeListed ? activeId : groups.last().subscriptionGroupId;
    values.directDomains = settings.directDomains;
    values.closeToTray = settings.closeToTray;
    values.connectAtStart = settings.connectAtStart;
    values.russianSitesDirect = settings.russianSitesDirect;
    return values;
}

QString settingsFooterText(const QString& proxyBackendName, const QString& coreLine)
{
    // An empty core line shows "Xray core …" in its place.
    return proxyBackendName + QStringLiteral(" · ") +
           (coreLine.isEmpty() ? QStringLiteral("Xray core …") : coreLine) +
           QStringLiteral(" · без каталога местоположений");
}
