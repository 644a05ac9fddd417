#pragma once

// Starts a task that nobody waits for. Its failure has nowhere to go, so it is caught
// here and dropped instead of escaping into the event loop.

#include <QCoro/QCoroTask>

inline void startDetached(QCoro::Task<> task)
{
    [](QCoro::Task<> detached) -> QCoro::Task<> {
        try {
            co_await detached;
        } catch (...) {
        }
    }(std::move(task));
}
