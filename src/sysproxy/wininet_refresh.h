#pragma once

// Tells running programs to reload the per-user proxy settings after the registry
// values changed: a fixed PowerShell script calls InternetSetOption of wininet.dll.

#include <QCoro/QCoroTask>

namespace WinInetRefresh {

// Runs powershell.exe with the script and waits for it. Throws StateError when
// PowerShell exits with a non-zero code, PlatformError when it cannot be started.
QCoro::Task<> refreshWindowsProxy();

} // namespace WinInetRefresh
