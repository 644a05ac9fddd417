#pragma once

// The session's core while it runs: its output as lines and its end, as signals, and
// a bounded look at whether it has ended yet. It owns the process; a core still running
// is killed when the object goes.

#include "app/core_output_lines.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QProcess>
#include <chrono>
#include <memory>
#include <optional>

// How a core ended: its exit code, or a crash (a signal or a kill), which has none.
struct CoreExit {
    int code = 0;
    bool crashed = false;
};

class RunningCore : public QObject {
    Q_OBJECT
public:
    // Takes a started process. Its output is read as it arrives.
    explicit RunningCore(std::unique_ptr<QProcess> process);
    ~RunningCore() override;

    QProcess& process() const { return *m_process; }
    // The exit, once it has come.
    const std::optional<CoreExit>& exit() const { return m_exit; }
    // The exit, waiting at most the time for it; nothing while the core still runs.
    QCoro::Task<std::optional<CoreExit>> exitWithin(std::chrono::milliseconds time);
    void kill();
    // Hands on what has arrived now, rather than when the event loop gets to it.
    void readNow();

signals:
    // One line of either output, decoded, without its line end.
    void line(const QString& text);
    // Once, after the last line.
    void exited(CoreExit exit);

private:
    void finished(int exitCode, QProcess::ExitStatus status);

    std::unique_ptr<QProcess> m_process;
    CoreOutputLines m_standardOutput;
    CoreOutputLines m_standardError;
    std::optional<CoreExit> m_exit;
};
