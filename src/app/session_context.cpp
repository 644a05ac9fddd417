#include "app/session_context.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QTimer>

SessionContext::SessionContext(Clock clock, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
}

void SessionContext::addLog(const QString& message)
{
    m_log +=
        u'[' + m_clock().time().toString(QStringLiteral("HH:mm")) + QStringLiteral("] ") + message + u'\n';
    m_logLines += message.count(u'\n') + 1;
    if (m_logLines > kLogLineLimit) {
        // Dropping from the front moves where the text starts rather than the text.
        qsizetype cut = 0;
        for (qsizetype excess = m_logLines - kLogLineLimit; excess > 0; --excess)
            cut = m_log.indexOf(u'\n', cut) + 1;
        m_log.remove(0, cut);
        m_logLines = kLogLineLimit;
    }
    emit changed();
}

QCoro::Task<> sleepPrecisely(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(&timer, &QTimer::timeout);
}

QCoro::Task<> waitUntil(QPointer<QObject> guard, std::function<bool()> done,
                        std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline = timeout == std::chrono::milliseconds::max()
                                        ? QDeadlineTimer(QDeadlineTimer::Forever)
                                        : QDeadlineTimer(timeout);
    // Looked at in short steps: the flags change inside the runs, with no signal of their
    // own, and this waits only while the window closes or a run in the background waits
    // its turn.
    while (guard && !done() && !deadline.hasExpired())
        co_await sleepPrecisely(SessionContext::kSettlePoll);
}
