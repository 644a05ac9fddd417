/*
 * Answers operating-system questions for the rest of the client: where per-user data and cache
 * folders live, how to join paths and make folders only their owner can open, which curl and core
 * programs to run, and whether a noted process id still runs a given program. Most answers are
 * fixed at compile time by Q_OS_WIN, which onWindows exposes to ordinary code. The only shared
 * state is the curl override, which curlProgram consults before any default.
 */
#include "platform/platform.h"

#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace Platform {

bool onWindows()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

QString dataRoot()
{
    // Only a full path: a relative one would name a folder below wherever the client was
    // started from.
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty() && QDir::isAbsolutePath(appData))
        return appData;
#ifdef Q_OS_WIN
    // The user's roaming application data folder as Windows itself knows it.
    wchar_t* known = nullptr;
    QString roaming;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known)))
        roaming = QString::fromWCharArray(known);
    ::CoTaskMemFree(known);
    if (!roaming.isEmpty())
        return roaming;
    // Last resort on Windows; returning here also keeps the XDG lookup below from running there.
    return QDir::homePath() + QStringLiteral("/AppData/Roaming");
#endif
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return xdg;
    // With XDG_CONFIG_HOME unset and home /home/u, this is /home/u/.config.
    return joinPath({QDir::homePath(), QStringLiteral(".config")});
}

QString cacheFolder()
{
    const QString root = QStandardPaths::writableLocation(onWindows() ? QStandardPaths::GenericDataLocation
                                                                      : QStandardPaths::GenericCacheLocation);
    // An empty root gives an empty result, not a bare relative folder name that would resolve
    // against the current folder.
    return root.isEmpty() ? QString() : joinPath({root, QStringLiteral("Zykvorn")});
}

QString joinPath(const QStringList& pieces)
{
    const QChar sep = QDir::separator();
    QString result;
    // Example on Linux: {"/home/u/", "", "/data"} skips the empty piece, keeps the existing
    // trailing separator and drops the single leading one of /data, giving /home/u/data.
    for (const QString& raw : pieces) {
        if (raw.isEmpty())
            continue;
        const QString piece = QDir::toNativeSeparators(raw);
        if (result.isEmpty()) {
            result = piece;
            continue;
        }
        if (!result.endsWith(sep))
            result += sep;
        result += piece.startsWith(sep) ? piece.mid(1) : piece;
    }
    return result;
}

bool makePrivateFolder(const QString& folder)
{
    // The missing folders, innermost first.
    QStringList missing;
    // For /a/b/c with only /a present, the walk up prepends /a/b/c then /a/b, so missing runs
    // outermost first and each mkdir finds its parent already made.
    for (QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); !QFileInfo(path).isDir();) {
        if (QFileInfo::exists(path))
            return false; // a file where a folder belongs
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
        // A path that is its own parent is the root, and no existing folder was found on the way.
        if (parent == path)
            return false;
        path = parent;
    }
    const QDir dir;
    for (const QString& path : std::as_const(missing)) {
        const bool made =
            onWindows()
                ? dir.mkdir(path)
                : dir.mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Another process may have made it meanwhile.
        if (!made && !QFileInfo(path).isDir())
            return false;
    }
    return true;
}

bool ownedByUser(const QFileInfo& entry)
{
#ifdef Q_OS_WIN
    Q_UNUSED(entry);
    return true;
#else
    return entry.ownerId() == ::geteuid();
#endif
}

namespace {

// Empty means no override, so overriding with an empty string brings back the default.
QString g_curlOverride;

} // namespace

QString curlProgram()
{
    if (!g_curlOverride.isEmpty())
        return g_curlOverride;
#ifdef Q_OS_WIN
    wchar_t folder[MAX_PATH];
    // When the path fits, the length excludes the terminator; zero, or MAX_PATH or more, means
    // failure or a short buffer, and the fixed path below is used.
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        return QDir::toNativeSeparators(QString::fromWCharArray(folder, static_cast<int>(length)) +
                                        QStringLiteral("/curl.exe"));
    return QStringLiteral("C:\\Windows\\System32\\curl.exe");
#else
    return QStringLiteral("curl");
#endif
}

void overrideCurlProgram(const QString& program)
{
    g_curlOverride = program;
}

QStringList curlSystemArguments()
{
    return onWindows() ? QStringList{QStringLiteral("--ssl-revoke-best-effort")} : QStringList{};
}

QString nullDevice()
{
    return onWindows() ? QStringLiteral("NUL") : QStringLiteral("/dev/null");
}

QString coreFileName()
{
    return onWindows() ? QStringLiteral("xray.exe") : QStringLiteral("xray");
}

QString coreAssetFolder()
{
    return onWindows() ? QStringLiteral("assets/xray/windows") : QStringLiteral("assets/xray/linux");
}

QString systemCoreProgram()
{
    if (onWindows())
        return {};
    const QString onPath = QStandardPaths::findExecutable(coreFileName());
    if (!onPath.isEmpty())
        return onPath;
    const QFileInfo installed(QStringLiteral("/usr/local/bin/") + coreFileName());
    return installed.isFile() && installed.isExecutable() ? installed.filePath() : QString();
}

QStringList systemCoreDataFolders()
{
    if (onWindows())
        return {};
    return {QStringLiteral("/usr/local/share/xray"), QStringLiteral("/usr/share/xray")};
}

bool processRunsProgram(qint64 processId, const QString& program)
{
    if (processId <= 0)
        return false;
    // Empty when the program file does not exist, so a missing program never matches.
    const QString expected = QFileInfo(program).canonicalFilePath();
    if (expected.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    if (!process)
        return false;
    wchar_t image[MAX_PATH * 4];
    DWORD length = MAX_PATH * 4;
    DWORD exitCode = 0;
    // An ended process can still be opened while any handle to it stays open, so the exit code
    // tells whether it still runs.
    const bool running = ::GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    const bool named = ::QueryFullProcessImageNameW(process, 0, image, &length);
    ::CloseHandle(process);
    if (!running || !named)
        return false;
    const QString actual =
        QFileInfo(QString::fromWCharArray(image, static_cast<int>(length))).canonicalFilePath();
    // Windows paths ignore case, so C:\X\CORE.EXE matches c:\x\core.exe.
    return actual.compare(expected, Qt::CaseInsensitive) == 0;
#else
    // The link names the program the process runs; it is gone with the process.
    const QString actual = QFileInfo(QStringLiteral("/proc/%1/exe").arg(processId)).canonicalFilePath();
    // Empty when no such process exists or the link cannot be read, and either case answers false.
    return !actual.isEmpty() && actual == expected;
#endif
}

void killProcess(qint64 processId)
{
    // Needed on POSIX, where kill with 0 or a negative id signals a process group or every process
    // it may reach.
    if (processId <= 0)
        return;
#ifdef Q_OS_WIN
    if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(processId))) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
#else
    ::kill(static_cast<pid_t>(processId), SIGKILL);
#endif
}

} // namespace Platform
