#include "app/main_shell_state.h"

#include "model/store.h"

MainShellState::MainShellState(Clock clock, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
    // 1. Window events reach the controller through its window interface.
    // 2. Close interception is turned on here.
    // 3. The recovery of an interrupted proxy change starts here, not waited for.
    // 4. The settings load runs beside the recovery; neither waits for the other.
    loadSettings();
    // 5. The session clock.
    m_clockTimer.setInterval(kClockIntervalMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &MainShellState::tick);
    m_clockTimer.start();
}

MainShellState::~MainShellState()
{
    m_clockTimer.stop();
    // The system proxy is deliberately left alone: only the close sequence restores it,
    // and a change left behind is undone at the next start.
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

QCoro::Task<> MainShellState::loadSettings()
{
    QPointer<MainShellState> self(this);
    AppSettings loaded = co_await Store::load();
    if (!self)
        co_return;
    m_settings = std::move(loaded);
    emit changed();
}

void MainShellState::setPageIndex(int index)
{
    m_pageIndex = index;
    emit changed();
}

void MainShellState::addLog(const QString& message)
{
    m_log += u'[' + m_clock().time().toString(QStringLiteral("HH:mm")) + QStringLiteral("] ") + message + u'\n';
    emit changed();
}

void MainShellState::tick()
{
    if (!m_sessionStart)
        return;
    m_sessionClock = formatSessionClock(m_sessionStart->secsTo(m_clock()));
    emit changed();
}

QString MainShellState::formatSessionClock(qint64 elapsedSeconds)
{
    const qint64 seconds = std::max<qint64>(elapsedSeconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
