/*
 * Turns the controller's session state and the settings into what the tray shows, and passes the
 * tray menu's actions back to the controller. valuesOf is static and works only on its arguments.
 * values reads the controller anew at each call, so togglePower and checkPing test the current
 * enabled state before they act. Group names come from the settings page's values, so the tray and
 * the page name groups alike.
 */
#include "app/tray_model.h"

#include "app/main_shell_state.h"
#include "platform/detached_task.h"
#include "ui/settings/settings_values.h"

namespace {

TrayStatus statusOf(const TraySession& session)
{
    // Busy is tested first, so a connect or disconnect under way shows as Busy whatever the other
    // flags say.
    if (session.busy)
        return TrayStatus::Busy;
    if (session.connected)
        return TrayStatus::Connected;
    if (session.failed)
        return TrayStatus::Failed;
    return TrayStatus::Disconnected;
}

QString stateWords(const TraySession& session)
{
    // While busy, connected tells the direction: connected means a disconnect is running.
    if (session.busy)
        return session.connected ? QStringLiteral("отключение…") : QStringLiteral("подключение…");
    if (session.connected)
        return QStringLiteral("подключено");
    if (session.failed)
        return QStringLiteral("ошибка подключения");
    return QStringLiteral("отключено");
}

QString limited(const QString& text, qsizetype limit)
{
    // The limit includes the ellipsis: with limit 5, "abcdefg" becomes "abcd…" and "abcde" stays
    // as it is.
    return text.size() <= limit ? text : text.left(limit - 1) + u'…';
}

} // namespace

TrayModel::TrayModel(MainShellState& controller, std::function<void()> showWindow)
    : m_controller(controller)
    , m_showWindow(std::move(showWindow))
{
}

TrayValues TrayModel::valuesOf(const TraySession& session, const AppSettings& settings)
{
    const SettingsValues page = settingsValuesOf(settings);
    // Named as the settings page's picker names it.
    QString label = activeGroupLabel(settings);
    for (const GroupEntry& entry : page.groups) {
        if (entry.id == page.pickerValue)
            label = entry.label;
    }
    const QString group = limited(label, kGroupLabelLimit);
    TrayValues values;
    values.status = statusOf(session);
    values.tooltip =
        QStringLiteral("Zykvorn — ") + stateWords(session) + QStringLiteral("\nГруппа: ") + group;
    // The session time appears only when connected and not busy.
    if (session.connected && !session.busy)
        values.tooltip += QStringLiteral("\nВ сети: ") + session.sessionClock;
    values.powerLabel = session.connected ? QStringLiteral("Отключить") : QStringLiteral("Подключить");
    // Power and ping are both disabled during a ping as well as during a connect or disconnect.
    values.powerEnabled = !session.busy && !session.pinging;
    values.pingEnabled = !session.busy && !session.pinging;
    values.groupsTitle = QStringLiteral("Группа: ") + group;
    for (const GroupEntry& entry : page.groups)
        values.groups.append({.id = entry.id, .label = entry.label, .active = entry.id == page.pickerValue});
    return values;
}

TrayValues TrayModel::values() const
{
    return valuesOf({.connected = m_controller.connected(),
                     .busy = m_controller.busy(),
                     .pinging = m_controller.pinging(),
                     .failed = m_controller.failed(),
                     .sessionClock = m_controller.sessionClock()},
                    m_controller.settings());
}

void TrayModel::showWindow()
{
    if (m_showWindow)
        m_showWindow();
}

void TrayModel::togglePower()
{
    if (!values().powerEnabled)
        return;
    startDetached(m_controller.togglePower());
}

void TrayModel::checkPing()
{
    if (!values().pingEnabled)
        return;
    // The window is brought forward before the ping starts.
    showWindow();
    startDetached(m_controller.checkPing());
}

void TrayModel::selectGroup(const QString& groupId)
{
    m_controller.selectSubscriptionGroup(groupId);
}

void TrayModel::quit()
{
    // Closing goes through the controller's safe close, not a direct quit.
    startDetached(m_controller.closeWindowSafely());
}
