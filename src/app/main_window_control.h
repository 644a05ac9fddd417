#pragma once

// Lets the session controller drive the real window: close interception, closing and
// minimising go to MainWindow, and the window's close requests go to the controller.

#include "app/window_control.h"

class MainWindow;
class MainShellState;

class MainWindowControl : public WindowControl {
public:
    explicit MainWindowControl(MainWindow& window);

    // Routes the window's intercepted close requests to the controller.
    void attach(MainShellState& controller);

    QCoro::Task<> setCloseInterception(bool enabled) override;
    QCoro::Task<> closeWindow() override;
    void minimizeWindow() override;

private:
    MainWindow& m_window;
};
