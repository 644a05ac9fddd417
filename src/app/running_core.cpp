/*
 * Wraps a started core process: both output streams are split into lines emitted one by one, and
 * the exit is recorded when it finishes. Destruction kills a still-running process; exitWithin()
 * waits a bounded time.
 */
#include "app/running_core.h"

#include "platform/process_runner.h"

RunningCore::RunningCore(std::unique_ptr<QProcess> process)
    : m_process(std::move(process))
{
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, &RunningCore::readNow);
    connect(m_process.get(), &QProcess::readyReadStandardError, this, &RunningCore::readNow);
    connect(m_process.get(), &QProcess::finished, this, &RunningCore::finished);
}

RunningCore::~RunningCore()
{
    // Disconnected first, so that the kill's later finished signal reaches no slot of this object.
    m_process->disconnect(this);
    kill();
}

void RunningCore::readNow()
{
    for (const QString& text : m_standardOutput.feed(m_process->readAllStandardOutput()))
        emit line(text);
    for (const QString& text : m_standardError.feed(m_process->readAllStandardError()))
        emit line(text);
}

void RunningCore::finished(int exitCode, QProcess::ExitStatus status)
{
    // Buffered output and unfinished last lines go out before exited(), so every line precedes the
    // exit.
    readNow();
    for (const QString& text : m_standardOutput.finish() + m_standardError.finish())
        emit line(text);
    // After a crash the platform's exit code is the signal's number, no code of the core's.
    m_exit = CoreExit{.code = exitCode, .crashed = status == QProcess::CrashExit};
    emit exited(*m_exit);
}

void RunningCore::kill()
{
    if (m_process->state() != QProcess::NotRunning)
        m_process->kill();
}

QCoro::Task<std::optional<CoreExit>> RunningCore::exitWithin(std::chrono::milliseconds time)
{
    if (!m_exit && m_process->state() != QProcess::NotRunning)
        co_await ProcessRunner::waitForExit(*m_process, time);
    if (m_exit)
        co_return m_exit;
    // finished() has not set the exit, so it is read from the process itself.
    if (m_process->state() == QProcess::NotRunning)
        co_return CoreExit{.code = m_process->exitCode(),
                           .crashed = m_process->exitStatus() == QProcess::CrashExit};
    co_return std::nullopt;
}
