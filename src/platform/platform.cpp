#include "platform/platform.h"

#include <QDir>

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
