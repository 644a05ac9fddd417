#include "platform/process_runner.h"

#include "platform/errors.h"

#include <QCoro/QCoroSignal>

namespace ProcessRunner {

QCoro::Task<> start(QProcess& process)
{
    process.start();
    // Starting ends either in Running or, when the program cannot be executed, in
    // NotRunning with FailedToStart.
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged, std::chrono::milliseconds{30000});
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        throw PlatformError(process.errorString() + QStringLiteral(": ") + process.program());
}

QCoro::Task<bool> waitForExit(QProcess& process, std::chrono::milliseconds timeout)
{
    if (process.state() == QProcess::NotRunning)
        co_return true;
    const auto finished = co_await qCoro(&process, &QProcess::finished, timeout);
    co_return finished.has_value() || process.state() == QProcess::NotRunning;
}

QCoro::Task<> killAndWait(QProcess& process, std::chrono::milliseconds timeout)
{
    if (process.state() == QProcess::NotRunning)
        co_return;
    process.kill();
    co_await waitForExit(process, timeout);
}

QCoro::Task<ProcessResult> run(QString program, QStringList arguments, QString workingDirectory,
                               std::chrono::milliseconds timeout, QProcessEnvironment environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    co_await start(process);
    if (!co_await waitForExit(process, timeout)) {
        co_await killAndWait(process, std::chrono::milliseconds{2000});
        throw PlatformError(QStringLiteral("Программа не завершилась вовремя: ") + program);
    }
    ProcessResult result;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    co_return result;
}

} // namespace ProcessRunner
