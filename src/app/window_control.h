#pragma once

// What the session controller needs of its window: close interception, closing,
// minimising and hiding. The window implements it; headless tests use a fake. The window delivers
// an intercepted close request by calling MainShellState::onWindowClose().

#include <QCoro/QCoroTask>

class WindowControl {
public:
    virtual ~WindowControl() = default;
    // While on, the user's close request reaches the controller instead of closing.
    virtual QCoro::Task<> setCloseInterception(bool enabled) = 0;
    virtual QCoro::Task<> closeWindow() = 0;
    virtual void minimizeWindow() = 0;
    // Hides the window while the client goes on in the tray.
    virtual void hideWindow() = 0;
};
