#include "platform/process_runner.h"

#include "platform/errors.h"

#include <QCoro/QCoroSignal>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace ProcessRunner {

namespace {

#ifdef Q_OS_WIN
// A job object that ends every process in it when its last handle closes. The client
// never closes its handle, so the system closes it when the client ends, however it ends.
HANDLE clientJob()
{
    static const HANDLE job = [] {
        HANDLE handle = ::CreateJobObjectW(nullptr, nullptr);
        if (!handle)
            return handle;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return handle;
    }();
    return job;
}
#endif

void tieToClientLife(QProcess& process)
{
#ifdef Q_OS_LINUX
    const pid_t client = ::getpid();
    process.setChildProcessModifier([client] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The client may have ended between the fork and the line above.
        if (::getppid() != client)
            ::_exit(127);
    });
#else
    Q_UNUSED(process);
#endif
}

void joinClientJob(QProcess& process)
{
#ifdef Q_OS_WIN
    const HANDLE job = clientJob();
    if (!job)
        return;
    const HANDLE child =
        ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.processId()));
    if (!child)
        return;
    ::AssignProcessToJobObject(job, child);
    ::CloseHandle(child);
#else
    Q_UNUSED(process);
#endif
}

} // namespace

QCoro::Task<> start(QProcess& process, ChildLife life)
{
#ifdef Q_OS_WIN
    // The client is a window program: its console children (the core, curl, reg,
    // powershell) must not open console windows of their own.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= CREATE_NO_WINDOW; });
#endif
    if (life == ChildLife::endsWithClient)
        tieToClientLife(process);
    process.start();
    // Starting ends either in Running or, when the program cannot be executed, in
    // NotRunning with FailedToStart.
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged, std::chrono::milliseconds{30000});
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        throw PlatformError(process.errorString() + QStringLiteral(": ") + process.program());
    if (life == ChildLife::endsWithClient && process.state() == QProcess::Running)
        joinClientJob(process);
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
                               std::chrono::milliseconds timeout,
                               std::optional<QProcessEnvironment> environment, ChildLife life)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    if (environment)
        process.setProcessEnvironment(*environment);
    co_await start(process, life);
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
