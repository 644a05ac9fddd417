#pragma once

// The root view: the one window, bound to the session controller. It is the controller's
// WindowControl; on every changed() it gathers the controller's values into ShellInputs
// and hands them to the window only when they differ from the last ones.

#include "app/window_control.h"
#include "ui/window/main_window.h"
#include "ui/window/shell_inputs.h"

#include <QPointer>
#include <chrono>
#include <memory>

class DesktopShell;
class MainShellState;
class NodePingResultsHolder;
class ShellPage;

class MainShell : public WindowControl {
public:
    explicit MainShell(std::chrono::milliseconds pageTransition = std::chrono::milliseconds(320));
    ~MainShell() override;

    // Binds the controller: its changes rebuild the window, its messages and latency
    // dialogs appear in the card, and the window's close requests and the pages' actions
    // go to it.
    void attach(MainShellState& controller);

    MainWindow& window() { return m_window; }
    DesktopShell& shell() { return *m_shell; }

    // Gathers the controller's values and shows them if they changed.
    void rebuild();

    QCoro::Task<> setCloseInterception(bool enabled) override;
    QCoro::Task<> closeWindow() override;
    void minimizeWindow() override;
    void hideWindow() override;
    // Shows the window over the others, restored if it was minimised.
    void bringToFront();

    // What the controller's state looks like to the views.
    static ShellInputs inputsOf(MainShellState& controller);

private:
    ShellPage* makePage(int pageIndex, QWidget* parent);

    MainWindow m_window;
    DesktopShell* m_shell;
    QPointer<MainShellState> m_controller;
    std::optional<ShellInputs> m_last;
};
