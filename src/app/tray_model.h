#pragma once

// What the tray icon shows of the session and what its menu does: the controller's state
// as TrayValues (the state's mark, the Russian tooltip with the active group and the time
// connected, the menu's entries) and the menu's actions as calls into the controller. It
// holds no icon, so the whole of it runs headless in tests.

#include "ui/window/tray_values.h"

#include <functional>

class MainShellState;
struct AppSettings;

// The session as the tray shows it.
struct TraySession {
    bool connected = false;
    bool busy = false;
    bool pinging = false;
    bool failed = false;
    QString sessionClock = QStringLiteral("00:00:00");
};

class TrayModel {
public:
    // The tooltip names at most this much of a group's label.
    static constexpr qsizetype kGroupLabelLimit = 48;

    TrayModel(MainShellState& controller, std::function<void()> showWindow);

    static TrayValues valuesOf(const TraySession& session, const AppSettings& settings);
    TrayValues values() const;

    void showWindow();
    // As the pill: nothing while a connect, a disconnect or a latency check runs.
    void togglePower();
    // The latency dialog opens in the window, which comes forward for it.
    void checkPing();
    void selectGroup(const QString& groupId);
    // The whole close sequence: the session ends, the proxy is restored, the client quits.
    void quit();

private:
    MainShellState& m_controller;
    std::function<void()> m_showWindow;
};
