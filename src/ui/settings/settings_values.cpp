#include "ui/settings/settings_values.h"

#include "model/app_settings.h"

namespace {

QString groupEntryText(const VlessProfile& representative, const QString& activeId)
{
    QString text = representative.source.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Подписка · ") + representative.subscriptionGroupId.left(6);
    text += QStringLiteral(" · ");
    if (representative.subscriptionGroupId == activeId)
        text += QStringLiteral("выбрана");
    return text;
}

QString activeServerLine(const VlessProfile& profile)
{
    if (profile.server.isEmpty())
        return {};
    return profile.server + QLatin1Char(':') + QString::number(profile.port) + QStringLiteral(" · VLESS ") +
           profile.network.toUpper() + QLatin1Char(' ') + profile.security().toUpper();
}

} // namespace

SettingsValues settingsValuesOf(const AppSettings& settings)
{
    SettingsValues values;
    if (const VlessProfile* active = settings.activeProfile())
        values.activeServerLine = activeServerLine(*active);
    const QString activeId = settings.activeSubscriptionId();
    const QList<VlessProfile> groups = settings.subscriptionGroups();
    values.groups.reserve(groups.size());
    bool activeListed = false;
    for (const VlessProfile& group : groups) {
        values.groups.append({group.subscriptionGroupId, groupEntryText(group, activeId)});
        activeListed = activeListed || group.subscriptionGroupId == activeId;
    }
    if (!groups.isEmpty())
        values.pickerValue = activeListed ? activeId : groups.last().subscriptionGroupId;
    values.directDomains = settings.directDomains;
    return values;
}

QString settingsFooterText(const QString& proxyBackendName, const QString& coreLine)
{
    return proxyBackendName + QStringLiteral(" · ") +
           (coreLine.isEmpty() ? QStringLiteral("Xray core …") : coreLine) +
           QStringLiteral(" · no location catalogue");
}
