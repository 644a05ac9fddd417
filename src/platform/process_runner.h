#pragma once

// Child processes as asynchronous steps: run a program to completion and collect both
// outputs, or wait a bounded time for a started process to end. Programs always get an
// argument list, never a shell.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

struct ProcessResult {
    int exitCode = -1;
    bool crashed = false; // killed or died from a signal; exitCode then means nothing
    QByteArray standardOutput;
    QByteArray standardError;
};

namespace ProcessRunner {

inline constexpr std::chrono::milliseconds kNoTimeout{-1};

// Whether a child may outlive the client. The core and curl end with it, however the
// client ends (on Linux through the parent-death signal, on Windows through a job object
// that kills its processes when the client is gone): a core left running would keep the
// proxy ports and its tunnel, a probe or curl would run on for nobody. A tool that writes
// the user's proxy settings is left to finish its one write.
enum class ChildLife { outlivesClient, endsWithClient };

// Runs the program and waits for it to end. Throws PlatformError with the platform's
// text when it cannot be started. With a timeout, a program still running then is
// killed and PlatformError is thrown. Without an environment the program inherits the
// client's.
QCoro::Task<ProcessResult> run(QString program, QStringList arguments, QString workingDirectory = {},
                               std::chrono::milliseconds timeout = kNoTimeout,
                               std::optional<QProcessEnvironment> environment = std::nullopt,
                               ChildLife life = ChildLife::outlivesClient);

// Starts the program; throws PlatformError when it cannot be started.
QCoro::Task<> start(QProcess& process, ChildLife life = ChildLife::outlivesClient);

// Waits until the process has ended, at most the timeout; true when it has ended.
QCoro::Task<bool> waitForExit(QProcess& process, std::chrono::milliseconds timeout);

// Kills the process and waits for its end, at most the timeout.
QCoro::Task<> killAndWait(QProcess& process, std::chrono::milliseconds timeout);

} // namespace ProcessRunner
