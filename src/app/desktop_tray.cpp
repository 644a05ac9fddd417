/*
 * Wires the tray model between the controller and the tray icon: the model gets a way to raise the
 * shell, each menu action forwards to the model, and the icon is redrawn from the model's values.
 */
#include "app/desktop_tray.h"

#include "app/main_shell.h"
#include "app/main_shell_state.h"
#include "platform/assets.h"

DesktopTray::DesktopTray(MainShellState& controller, MainShell& shell)
    : m_model(controller, [&shell] { shell.bringToFront(); })
    , m_icon(QImage(Assets::path(QLatin1String(Assets::kWindowIcon))),
             {.onShowWindow = [this] { m_model.showWindow(); },
              .onTogglePower = [this] { m_model.togglePower(); },
              .onCheckPing = [this] { m_model.checkPing(); },
              .onSelectGroup = [this](const QString& id) { m_model.selectGroup(id); },
              .onQuit = [this] { m_model.quit(); }})
{
    controller.setTrayAvailable(true);
    // The icon shows the current values before any change arrives.
    m_icon.apply(m_model.values());
    QObject::connect(&controller, &MainShellState::changed, &m_icon,
                     [this] { m_icon.apply(m_model.values()); });
    QObject::connect(
        &controller, &MainShellState::trayMessageRequested, &m_icon,
        [this](const QString& title, const QString& message) { m_icon.showMessage(title, message); });
}
