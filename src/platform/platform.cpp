#include "platform/platform.h"

#include <QDir>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace Platform {

namespace {

bool onWindows()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

} // namespace

QString dataRoot()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return appData;
    if (onWindows())
        return QDir::currentPath();
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return xdg;
    return joinPath({QDir::homePath(), QStringLiteral(".config")});
}

QString cacheFolder()
{
    const QString root = QStandardPaths::writableLocation(onWindows() ? QStandardPaths::GenericDataLocation
                                                                      : QStandardPaths::GenericCacheLocation);
    return root.isEmpty() ? QString() : joinPath({root, QStringLiteral("Zykvorn")});
}

QString joinPath(const QStringList& pieces)
{
    const QChar sep = QDir::separator();
    QString result;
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
    for (QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); !QFileInfo(path).isDir();) {
        if (QFileInfo::exists(path))
            return false; // a file where a folder belongs
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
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

QString curlProgram()
{
    return onWindows() ? QStringLiteral("curl.exe") : QStringLiteral("curl");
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

QString regProgram()
{
    return QStringLiteral("reg.exe");
}

QString powershellProgram()
{
    return QStringLiteral("powershell.exe");
}

} // namespace Platform
