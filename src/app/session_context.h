#pragma once

// What every part of the session shares: the local time, the session log, whether the
// window is closing, the last measured round trip, and the two signals the window
// listens to. The parts that own the session's runs reach one another only through it
// and the guards their owner hands them.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class SessionContext : public QObject {
    Q_OBJECT
public:
    // The local time; tests inject their own.
    using Clock = std::function<QDateTime()>;

    // The core logs a line for every proxied connection: the log keeps this many lines.
    static constexpr qsizetype kLogLineLimit = 2000;
    // How often a wait for the session's flags looks at them again.
    static constexpr std::chrono::milliseconds kSettlePoll{50};

    explicit SessionContext(Clock clock, QObject* parent = nullptr);

    QDateTime now() const { return m_clock(); }
    const QString& log() const { return m_log; }
    // Appends "[HH:MM] message\n" in local time and rebuilds the views. Beyond
    // kLogLineLimit lines, whole lines go from the front.
    void addLog(const QString& message);

    // The window is to close: set by the first close request, kept until it closes.
    bool closeRequested = false;
    // The close sequence itself runs (once).
    bool closing = false;
    // The last round trip through the tunnel or the best of a latency check.
    std::optional<qint64> lastRttMs;

signals:
    // Rebuild the views.
    void changed();
    // Show a message in the window's transient notification bar.
    void notificationRequested(const QString& message);

private:
    Clock m_clock;
    QString m_log;
    qsizetype m_logLines = 0;
};

// Waits the given time on a precise timer: Qt's default coarse timers may fire up to 5 %
// late, which on the connect's settle time would add up to 120 ms to every connect.
QCoro::Task<> sleepPrecisely(std::chrono::milliseconds duration);

// Until the condition holds, at most the timeout (milliseconds::max() waits for ever), or
// until the guarded object is gone.
QCoro::Task<> waitUntil(QPointer<QObject> guard, std::function<bool()> done,
                        std::chrono::milliseconds timeout);
