#pragma once

// The tray icon bound to the session: it shows the tray model's values on every change
// of the controller, its menu calls the model, and the controller's tray messages appear
// from it. Made only where the desktop has a tray.

#include "app/tray_model.h"
#include "ui/window/tray_icon.h"

class MainShell;

class DesktopTray {
public:
    DesktopTray(MainShellState& controller, MainShell& shell);

    TrayModel& model() { return m_model; }
    TrayIcon& icon() { return m_icon; }

private:
    TrayModel m_model;
    TrayIcon m_icon;
};
