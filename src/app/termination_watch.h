#pragma once

// Hears the system ending the client: SIGTERM, SIGHUP and SIGINT elsewhere (a logout,
// `kill`, a service manager, a closed terminal); on Windows the session ending
// (WM_QUERYENDSESSION, WM_ENDSESSION) and the console's close, logoff and shutdown events.
// The request is announced once, on the thread of the event loop. On Windows the system
// ends the process as soon as its handler returns, so the handler waits there until
// finish() is called or the time the system allows is nearly up.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <chrono>

class QSocketNotifier;

class TerminationWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // How long a Windows handler waits for finish(): the system gives about five seconds.
    static constexpr std::chrono::milliseconds kWindowsGrace{4500};

    explicit TerminationWatch(QObject* parent = nullptr);
    ~TerminationWatch() override;

    // Announces the request, the first time only.
    void announce();
    // What had to be done is done.
    void finish();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void requested();

private:
    // Spins the event loop until finish() or the grace time has passed.
    void waitForFinish();

    bool m_announced = false;
    bool m_finished = false;
    QSocketNotifier* m_notifier = nullptr;
};
