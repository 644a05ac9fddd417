#pragma once

// Which facility holds the user's system proxy settings on this machine, and the
// programs that reach it. The system proxy layer builds its implementation on the
// answer; the settings page names it in its footer.

#include <QString>
#include <optional>

namespace Platform {

enum class SystemProxyFacility {
    windowsRegistry,      // the user's WinINet settings, LAN and dial-up/VPN entries
    windowsMachinePolicy, // WinINet's settings are the machine's, by group policy: left alone
    gnomeSettings,        // the org.gnome.system.proxy schema, through gsettings
    kdeSettings,          // kioslaverc, through kwriteconfig and kreadconfig
    none,                 // nothing to change: programs are pointed at the ports by hand
};

// Windows: the user's WinINet settings, unless a group policy makes them the whole
// machine's (ProxySettingsPerUser = 0), which a user's program must leave alone. Elsewhere the desktop's own
// settings: KDE Plasma's when XDG_CURRENT_DESKTOP names KDE and its tools are on the search path; otherwise
// GNOME's schema, which GNOME, Cinnamon, MATE and most browsers read, when a desktop is named and gsettings
// and the schema are installed; none for a bare X session or a server.
SystemProxyFacility systemProxyFacility();

// Replaces the answer above, for tests that drive one facility on any machine; nothing
// puts detection back.
void overrideSystemProxyFacility(std::optional<SystemProxyFacility> facility);
std::optional<SystemProxyFacility> systemProxyFacilityOverride();

// The facility's name as the settings page's footer shows it: "Системный прокси Windows",
// "Системный прокси GNOME", "Системный прокси KDE", or "без системного прокси" (also where
// a policy keeps Windows' proxy from the user: "прокси Windows задан политикой компьютера").
QString systemProxyName(SystemProxyFacility facility);
QString systemProxyName();

// The programs, as found on the search path. The KDE tools follow the Plasma version
// of the session (KDE_SESSION_VERSION), else whichever is installed, 6 before 5.
QString gsettingsProgram();
QString kwriteconfigProgram();
QString kreadconfigProgram();
QString dbusSendProgram();

} // namespace Platform
