#pragma once

// Child processes as asynchronous steps: run a program to completion and collect both
// outputs, or wait a bounded time for a started process to end. Programs always get an
// argument list, never a shell.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>

struct ProcessResult {
    int exitCode = -1;
    bool crashed = false; // killed or died from a signal; exitCode then means nothing
    QByteArray standardOutput;
    QByteArray standardError;
};

namespace ProcessRunner {

inline constexpr std::chrono::milliseconds kNoTimeout{-1};

// Runs the program and waits for it to end. Throws PlatformError with the platform's
// text when it cannot be started. With a timeout, a program still running then is
// killed and PlatformError is thrown. The program gets this process's environment
// unless another is given.
QCoro::Task<ProcessResult>
run(QString program, QStringList arguments, QString workingDirectory = {},
    std::chrono::milliseconds timeout = kNoTimeout,
    QProcessEnvironment environment = QProcessEnvironment(QProcessEnvironment::InheritFromParent));

// Starts the program; throws PlatformError when it cannot be started.
QCoro::Task<> start(QProcess& process);

// Waits until the process has ended, at most the timeout; true when it has ended.
QCoro::Task<bool> waitForExit(QProcess& process, std::chrono::milliseconds timeout);

// Kills the process and waits for its end, at most the timeout.
QCoro::Task<> killAndWait(QProcess& process, std::chrono::milliseconds timeout);

} // namespace ProcessRunner
