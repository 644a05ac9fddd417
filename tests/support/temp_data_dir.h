#pragma once

// A fresh data root for one test: APPDATA points into a temporary folder, so the
// client's data folder, its files and the runtime folder land there and vanish after.

#include <QByteArray>
#include <QtGlobal>
#include <QString>
#include <QTemporaryDir>

class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    // The folder APPDATA names.
    QString root() const { return m_dir.path(); }
    // A path inside root.
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// Whole-file helpers for tests.
QByteArray readFileBytes(const QString& path);
void writeFileBytes(const QString& path, const QByteArray& bytes);
// Dates a file or a folder back by this many seconds, as a leftover of an earlier run is.
bool dateBack(const QString& path, qint64 seconds);

#ifndef Q_OS_WIN
// The POSIX permission bits of a file or folder as the system keeps them, e.g. 0600; 0 when
// it cannot be read.
unsigned modeOf(const QString& path);
#endif
