/*
 * Decides, on each call and without caching, which facility holds the user's proxy settings, and
 * names the programs that reach it. systemProxyFacility tries a test override first, then a
 * registry policy check on Windows; elsewhere it tries KDE before GNOME, accepting each only when
 * its tools are found on the search path, and falls back to none. The KDE program names come from
 * the same version probe, so they follow whatever the search path holds at the time of the call.
 */
#include "platform/system_proxy_facility.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace Platform {

namespace {

// Empty means detect; while set, systemProxyFacility returns it unchanged.
std::optional<SystemProxyFacility> g_override;

bool onWindows()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool onPath(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// XDG_CURRENT_DESKTOP is a list: desktops that borrow another's settings name both.
bool desktopNamed(const QString& name)
{
    // Example: "ubuntu:GNOME" splits into ubuntu and GNOME, so desktopNamed("gnome") is true; case
    // is ignored and empty parts from doubled colons are dropped.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    for (const QString& desktop : desktops) {
        if (desktop.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool anyDesktopNamed()
{
    // A value of blanks alone counts as no desktop.
    return !qEnvironmentVariable("XDG_CURRENT_DESKTOP").trimmed().isEmpty();
}

// 6 or 5 when both of that version's tools are installed, the session's own version
// first; 0 when neither is.
int kdeToolVersion()
{
    // KDE_SESSION_VERSION 5 tries 5 then 6; any other value, or none, tries 6 then 5. A version
    // counts only with both its writer and reader found, so kwriteconfig6 with only kreadconfig5
    // gives 0.
    const QList<int> order =
        qEnvironmentVariable("KDE_SESSION_VERSION") == u"5" ? QList<int>{5, 6} : QList<int>{6, 5};
    for (const int version : order) {
        if (onPath(QStringLiteral("kwriteconfig%1").arg(version)) &&
            onPath(QStringLiteral("kreadconfig%1").arg(version)))
            return version;
    }
    return 0;
}

// GLib looks for schemas in GSETTINGS_SCHEMA_DIR and in glib-2.0/schemas below the XDG
// data folders; the schema's source file is installed beside the compiled cache.
bool gnomeProxySchemaInstalled()
{
    // Folders from GSETTINGS_SCHEMA_DIR are checked as given, ahead of the XDG ones; the XDG
    // defaults apply only when those variables are unset or empty.
    QStringList folders = qEnvironmentVariable("GSETTINGS_SCHEMA_DIR").split(u':', Qt::SkipEmptyParts);
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& folder : QStringList{dataHome} + dataDirs.split(u':', Qt::SkipEmptyParts))
        folders.append(folder + QStringLiteral("/glib-2.0/schemas"));
    for (const QString& folder : folders) {
        if (QFileInfo::exists(folder + QStringLiteral("/org.gnome.system.proxy.gschema.xml")))
            return true;
    }
    return false;
}

// Whether a group policy makes WinINet's proxy settings one set for the whole machine.
bool windowsProxyIsPerMachine()
{
#ifdef Q_OS_WIN
    // Starts at 1 so a missing value, or one of another type, reads as per-user; only a DWORD of 0
    // read successfully means per machine.
    DWORD perUser = 1;
    DWORD size = sizeof(perUser);
    const LSTATUS result = ::RegGetValueW(
        HKEY_LOCAL_MACHINE, L"Software\\Policies\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
        L"ProxySettingsPerUser", RRF_RT_REG_DWORD, nullptr, &perUser, &size);
    return result == ERROR_SUCCESS && perUser == 0;
#else
    return false;
#endif
}

} // namespace

SystemProxyFacility systemProxyFacility()
{
    if (g_override)
        return *g_override;
    if (onWindows())
        return windowsProxyIsPerMachine() ? SystemProxyFacility::windowsMachinePolicy
                                          : SystemProxyFacility::windowsRegistry;
    // KDE is tried before GNOME, so a session naming both desktops gets KDE once its tools and
    // dbus-send are found.
    if (desktopNamed(QStringLiteral("KDE")) && kdeToolVersion() != 0 && onPath(dbusSendProgram()))
        return SystemProxyFacility::kdeSettings;
    // Any named desktop qualifies here, not only GNOME, as long as gsettings and the proxy schema
    // are present.
    if (anyDesktopNamed() && onPath(gsettingsProgram()) && gnomeProxySchemaInstalled())
        return SystemProxyFacility::gnomeSettings;
    return SystemProxyFacility::none;
}

void overrideSystemProxyFacility(std::optional<SystemProxyFacility> facility)
{
    // An empty optional makes systemProxyFacility detect again.
    g_override = facility;
}

std::optional<SystemProxyFacility> systemProxyFacilityOverride()
{
    return g_override;
}

QString systemProxyName(SystemProxyFacility facility)
{
    switch (facility) {
    case SystemProxyFacility::windowsRegistry:
        return QStringLiteral("Системный прокси Windows");
    case SystemProxyFacility::gnomeSettings:
        return QStringLiteral("Системный прокси GNOME");
    case SystemProxyFacility::kdeSettings:
        return QStringLiteral("Системный прокси KDE");
    case SystemProxyFacility::windowsMachinePolicy:
        return QStringLiteral("прокси Windows задан политикой компьютера");
    case SystemProxyFacility::none:
        break;
    }
    // Reached for none and for any value outside the named ones.
    return QStringLiteral("без системного прокси");
}

QString systemProxyName()
{
    return systemProxyName(systemProxyFacility());
}

QString gsettingsProgram()
{
    return QStringLiteral("gsettings");
}

QString kwriteconfigProgram()
{
    const int version = kdeToolVersion();
    // With neither version complete, the version 6 name is given; each call probes the search path
    // again.
    return QStringLiteral("kwriteconfig%1").arg(version == 0 ? 6 : version);
}

QString kreadconfigProgram()
{
    const int version = kdeToolVersion();
    return QStringLiteral("kreadconfig%1").arg(version == 0 ? 6 : version);
}

QString dbusSendProgram()
{
    return QStringLiteral("dbus-send");
}

} // namespace Platform
