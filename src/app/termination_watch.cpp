#include "app/termination_watch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// The one watch of the process, for the handlers the system calls.
QPointer<TerminationWatch>& current()
{
    static QPointer<TerminationWatch> watch;
    return watch;
}

#ifdef Q_OS_WIN
HANDLE finishedEvent()
{
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Runs on a thread of the system's: the request goes to the event loop, and the handler
// holds the process open until the client has finished or the grace time is over.
BOOL WINAPI onConsoleEvent(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (TerminationWatch* watch = current())
            QMetaObject::invokeMethod(watch, &TerminationWatch::announce, Qt::QueuedConnection);
        ::WaitForSingleObject(finishedEvent(), static_cast<DWORD>(TerminationWatch::kWindowsGrace.count()));
        return TRUE;
    default:
        return FALSE;
    }
}
#else
// Written by the signal handler, read by the event loop: the only thing a handler may
// safely do is write a byte.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}
#endif

} // namespace

TerminationWatch::TerminationWatch(QObject* parent)
    : QObject(parent)
{
    current() = this;
#ifdef Q_OS_WIN
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    QCoreApplication::instance()->installNativeEventFilter(this);
#else
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        [[maybe_unused]] const auto read = ::read(signalPipe[1], bytes, sizeof bytes);
        announce();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
#endif
}

TerminationWatch::~TerminationWatch()
{
#ifdef Q_OS_WIN
    QCoreApplication::instance()->removeNativeEventFilter(this);
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#else
    // From here on the signals end the process as they do by default.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
#endif
    if (current() == this)
        current() = nullptr;
}

void TerminationWatch::announce()
{
    if (m_announced)
        return;
    m_announced = true;
    emit requested();
}

void TerminationWatch::finish()
{
    m_finished = true;
#ifdef Q_OS_WIN
    ::SetEvent(finishedEvent());
#endif
}

void TerminationWatch::waitForFinish()
{
    QEventLoop loop;
    QTimer poll;
    const QDeadlineTimer deadline(kWindowsGrace);
    connect(&poll, &QTimer::timeout, &loop, [this, &loop, &deadline] {
        if (m_finished || deadline.hasExpired())
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

bool TerminationWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
#ifdef Q_OS_WIN
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_QUERYENDSESSION) {
        // The session may end: the client agrees, and does its work when it does end.
        *result = TRUE;
        return true;
    }
    if (msg->message == WM_ENDSESSION && msg->wParam) {
        announce();
        waitForFinish();
        *result = 0;
        return true;
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    Q_UNUSED(result);
#endif
    return false;
}
