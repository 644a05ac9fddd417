#pragma once

// The root view: the one window, bound to the session controller. It is the controller's
// WindowControl; on every changed() it gathers the controller's values into ShellInputs
// and hands them to the window only when they differ from the last ones.

#include "app/window_control.h"
#include "ui/main_window.h"

class MainShellState;

class MainShell : public WindowControl {
public:
    MainShell();
    ~MainShell() override;

    // Binds the controller: its changes rebuild the window, the window's intercepted close
    // requests and the pages' actions go to it.
    void attach(MainShellState& controller);

    MainWindow& window() { return m_window; }

    QCoro::Task<> setCloseInterception(bool enabled) override;
    QCoro::Task<> closeWindow() override;
    void minimizeWindow() override;

private:
    MainWindow m_window;
};
