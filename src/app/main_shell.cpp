#include "app/main_shell.h"

#include "app/main_shell_state.h"

#include <QPointer>

MainShell::MainShell() = default;
MainShell::~MainShell() = default;

void MainShell::attach(MainShellState& controller)
{
    QPointer<MainShellState> target(&controller);
    m_window.onCloseRequested = [target] {
        if (target)
            target->onWindowClose();
    };
}

QCoro::Task<> MainShell::setCloseInterception(bool enabled)
{
    m_window.setCloseInterception(enabled);
    co_return;
}

QCoro::Task<> MainShell::closeWindow()
{
    m_window.close();
    co_return;
}

void MainShell::minimizeWindow()
{
    m_window.showMinimized();
}
