/*
 * Asks running programs to reload the per-user proxy settings by starting PowerShell with a fixed
 * inline script that calls InternetSetOption of wininet.dll, then waits for PowerShell to exit.
 */
#include "sysproxy/wininet_refresh.h"

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/process_runner.h"

#include <QStringList>

namespace WinInetRefresh {

namespace {

// Option 39 announces that the settings changed, option 37 makes WinINet reread them;
// both results are of no use, so they are discarded.
const char kScript[] =
    R"ps(Add-Type -TypeDefinition 'using System; using System.Runtime.InteropServices; public class WinInetRefresh { [DllImport("wininet.dll", SetLastError=true)] public static extern bool InternetSetOption(IntPtr hInternet, int dwOption, IntPtr lpBuffer, int dwBufferLength); }'; [WinInetRefresh]::InternetSetOption([IntPtr]::Zero, 39, [IntPtr]::Zero, 0) | Out-Null; [WinInetRefresh]::InternetSetOption([IntPtr]::Zero, 37, [IntPtr]::Zero, 0) | Out-Null)ps";

} // namespace

QCoro::Task<> refreshWindowsProxy()
{
    // -NoProfile keeps the user's profile script out of the run, and -ExecutionPolicy Bypass lets
    // the inline command run where the policy would block scripts; the whole script goes as the
    // one argument after -Command.
    const QStringList arguments{QStringLiteral("-NoProfile"),       QStringLiteral("-NonInteractive"),
                                QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                                QStringLiteral("-Command"),         QString::fromUtf8(kScript)};
    const ProcessResult result = co_await ProcessRunner::run(Platform::powershellProgram(), arguments);
    // Only the exit status is judged; the script's output is never read.
    if (result.crashed || result.exitCode != 0)
        throw StateError(QStringLiteral("Не удалось обновить состояние системного proxy."));
}

} // namespace WinInetRefresh
