/*
 * Drives MainWindow for the session controller: interception, closing and minimising act at once,
 * so each task completes immediately, and attach() hands the window's close requests on.
 */
#include "app/main_window_control.h"

#include "app/main_shell_state.h"
#include "ui/main_window.h"

MainWindowControl::MainWindowControl(MainWindow& window)
    : m_window(window)
{
}

void MainWindowControl::attach(MainShellState& controller)
{
    // Once the controller is destroyed, a close request does nothing.
    QPointer<MainShellState> target(&controller);
    m_window.onCloseRequested = [target] {
        if (target)
            target->onWindowClose();
    };
}

QCoro::Task<> MainWindowControl::setCloseInterception(bool enabled)
{
    m_window.setCloseInterception(enabled);
    co_return;
}

QCoro::Task<> MainWindowControl::closeWindow()
{
    m_window.close();
    co_return;
}

void MainWindowControl::minimizeWindow()
{
    m_window.showMinimized();
}
