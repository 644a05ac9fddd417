#pragma once

// The session controller: the single owner of the settings, the running core, the
// saved proxy values, the busy flags, the session clock and the session log. It holds
// no widget; views read its values on changed() and call back into it.

#include "model/app_settings.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

class MainShellState : public QObject {
    Q_OBJECT
public:
    // The local time; tests inject their own.
    using Clock = std::function<QDateTime()>;

    explicit MainShellState(Clock clock = &QDateTime::currentDateTime, QObject* parent = nullptr);
    ~MainShellState() override;

    AppSettings& settings() { return m_settings; }
    int pageIndex() const { return m_pageIndex; }
    void setPageIndex(int index);
    bool connected() const { return m_connected; }
    bool busy() const { return m_busy; }
    bool pinging() const { return m_pinging; }
    std::optional<qint64> lastRttMs() const { return m_lastRttMs; }
    const QString& log() const { return m_log; }
    std::optional<QDateTime> sessionStart() const { return m_sessionStart; }
    const QString& sessionClock() const { return m_sessionClock; }
    bool closing() const { return m_closing; }

    // Appends "[HH:MM] message\n" in local time and rebuilds the views.
    void addLog(const QString& message);

    // One tick of the session clock; the timer calls it every second.
    void tick();

    // "H:MM:SS" with hours padded to two digits and never wrapped.
    static QString formatSessionClock(qint64 elapsedSeconds);

    static constexpr int kClockIntervalMs = 1000;

signals:
    // Rebuild the views.
    void changed();

private:
    QCoro::Task<> loadSettings();

    Clock m_clock;
    AppSettings m_settings;
    int m_pageIndex = 0;
    bool m_connected = false;
    bool m_busy = false;
    bool m_pinging = false;
    std::optional<qint64> m_lastRttMs;
    QPointer<QProcess> m_process;
    QString m_log;
    std::optional<QDateTime> m_sessionStart;
    QTimer m_clockTimer;
    QString m_sessionClock = QStringLiteral("00:00:00");
    std::optional<std::map<QString, std::pair<QString, QString>>> m_proxyBackup;
    bool m_closing = false;
};
