/*
 * Gives each test its own APPDATA folder and supplies small file helpers for tests. The
 * constructor saves the current APPDATA value and whether it was set, then points APPDATA at a
 * fresh temporary folder. The destructor body restores the saved value or unsets the variable, and
 * only then is the QTemporaryDir member destroyed, removing the folder. The helpers read and write
 * whole files, move a path's times into the past, and read POSIX permission bits.
 */
#include "temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/time.h>
#endif

TempDataDir::TempDataDir()
    : m_previous(qgetenv("APPDATA"))
    , m_hadPrevious(qEnvironmentVariableIsSet("APPDATA"))
{
    // A folder that could not be made is recorded as a test failure, but construction still goes
    // on.
    EXPECT_TRUE(m_dir.isValid());
    qputenv("APPDATA", m_dir.path().toUtf8());
}

TempDataDir::~TempDataDir()
{
    if (m_hadPrevious)
        qputenv("APPDATA", m_previous);
    else
        qunsetenv("APPDATA");
}

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are created first, so a nested relative path can be written directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT returns from this helper only; the calling test keeps running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool dateBack(const QString& path, qint64 seconds)
{
#ifdef Q_OS_WIN
    // Folders too, which QFile cannot open to set their time.
    const HANDLE handle =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                      FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time;
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    // FILETIME counts 100 ns ticks, so 60 seconds subtracts 600,000,000.
    time.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000ULL; // in 100 ns steps
    const FILETIME past{time.LowPart, time.HighPart};
    // Creation time stays as it is; last access and last write both get the past time.
    const bool dated = ::SetFileTime(handle, nullptr, &past, &past);
    ::CloseHandle(handle);
    return dated;
#else
    timeval times[2]{};
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    // Access and modification times are set to the same past moment.
    times[1] = times[0];
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
#endif
}

#ifndef Q_OS_WIN
unsigned modeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
    return status.st_mode & 07777;
}
#endif
