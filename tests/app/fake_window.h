#pragma once

// The window as the session controller sees it, for headless tests: it records close
// interception and whether the window was closed.

#include "app/window_control.h"

class FakeWindow : public WindowControl {
public:
    QCoro::Task<> setCloseInterception(bool enabled) override
    {
        intercepting = enabled;
        co_return;
    }
    QCoro::Task<> closeWindow() override
    {
        ++closeCount;
        co_return;
    }
    void minimizeWindow() override { ++minimizeCount; }
    void hideWindow() override { ++hideCount; }

    bool intercepting = false;
    int closeCount = 0;
    int minimizeCount = 0;
    int hideCount = 0;
};
