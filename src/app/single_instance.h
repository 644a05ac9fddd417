#pragma once

// One client per user and data folder. Two clients at once would switch each other's
// system proxy, overwrite each other's settings and fight over the core's ports, so a
// second start hands over to the first (which brings its window forward) and leaves
// before it touches anything.
//
// The first client holds a lock file and listens on a local socket. Both are keyed by the
// data folder's canonical path, so a start through a symlink or another spelling of the
// same folder finds them, and the lock lives in the data folder itself, so a client started
// with another temporary folder finds it too. Where the data folder takes no lock (a
// read-only folder, a full disk) the lock goes to the per-user cache folder and then the
// temporary folder, in that order, the same for every client. The lock of a client that
// crashed is taken over, and so is the socket it left behind.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process is now the one client.
        Ours,
        // Another client runs and has been asked to bring its window forward: leave.
        AnotherRuns,
        // Neither: no lock could be taken anywhere, or a client holds it and does not
        // answer. failure() says why, in the user's words.
        Failed,
    };

    // fallbackFolders: where the lock goes when the data folder takes none, in order;
    // tests give their own.
    explicit SingleInstance(const QString& dataFolder, QStringList fallbackFolders = defaultFallbackFolders(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // The per-user cache folder, then the temporary folder.
    static QStringList defaultFallbackFolders();
    // The name of the socket for the client of this user that keeps its data in
    // dataFolder; the same for every spelling of that folder's path.
    static QString nameFor(const QString& dataFolder);
    // The lock file in the data folder, where every client of that folder looks first.
    static QString lockFileFor(const QString& dataFolder);

    // Waits at most the timeout for a client that is still starting to answer.
    Claim claim(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    const QString& failure() const { return m_failure; }
    // The lock file this client holds, once claim() gave Ours.
    QString heldLockFile() const;

signals:
    // A later start asked this client to show itself.
    void activationRequested();

private:
    // One place to keep the lock, with the socket that answers beside it.
    struct Place {
        QString lockFile;
        QString serverName;
    };

    QList<Place> places() const;
    bool askRunningClient(const QString& serverName, std::chrono::milliseconds timeout);

    QString m_dataFolder;
    QStringList m_fallbackFolders;
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    QString m_failure;
};
