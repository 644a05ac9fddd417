#pragma once

// One client per user and data folder. Two clients at once would switch each other's
// system proxy, overwrite each other's settings and fight over the core's ports, so a
// second start hands over to the first (which brings its window forward) and leaves
// before it touches anything.
//
// The first client holds a lock file and listens on a local socket, both named after the
// user and the data folder; the lock of a client that crashed is taken over, and so is
// the socket name it left behind.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: from nameFor(); tests give their own.
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The name for the client of this user that keeps its data in dataFolder.
    static QString nameFor(const QString& dataFolder);

    // True when this process is now the one client. False when another client runs: it
    // has been asked to bring its window forward, and this process should leave. Waits at
    // most the timeout for a client that is still starting to answer.
    bool claim(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

signals:
    // A later start asked this client to show itself.
    void activationRequested();

private:
    bool askRunningClient(std::chrono::milliseconds timeout);

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
