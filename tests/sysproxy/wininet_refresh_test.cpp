/*
 * Checks that refreshing the Windows proxy state makes one PowerShell call with a fixed script
 * that calls InternetSetOption twice, and that a non-zero exit from PowerShell becomes a
 * StateError with a fixed message. A FakeWindowsTools object records each tool call and sets the
 * exit codes.
 */
#include "fake_windows_tools.h"
#include "platform/errors.h"
#include "run_task.h"
#include "sysproxy/wininet_refresh.h"

#include <gtest/gtest.h>

namespace {

using TestSupport::runTask;

TEST(WinInetRefresh, RunsPowerShellWithTheFixedScript)
{
    FakeWindowsTools tools;
    runTask(WinInetRefresh::refreshWindowsProxy());
    // The script is compared character for character, so any change in spacing or quoting fails
    // the test.
    const QString script =
        "Add-Type -TypeDefinition 'using System; using System.Runtime.InteropServices; public class "
        "WinInetRefresh { "
        "[DllImport(\"wininet.dll\", SetLastError=true)] public static extern bool InternetSetOption(IntPtr "
        "hInternet, int dwOption, IntPtr lpBuffer, int dwBufferLength); }'; "
        "[WinInetRefresh]::InternetSetOption("
        "[IntPtr]::Zero, 39, [IntPtr]::Zero, 0) | Out-Null; "
        "[WinInetRefresh]::InternetSetOption([IntPtr]::Zero, 37, "
        "[IntPtr]::Zero, 0) | Out-Null";
    // Exactly one call is expected, with these arguments in this order.
    EXPECT_EQ(tools.calls(), (QList<QStringList>{{"powershell.exe", "-NoProfile", "-NonInteractive",
                                                  "-ExecutionPolicy", "Bypass", "-Command", script}}));
}

TEST(WinInetRefresh, NonZeroExitIsAStateError)
{
    FakeWindowsTools tools;
    // Both 1 and 255 are tried, so the test catches code that accepts exit codes above some small
    // threshold.
    for (const char* code : {"1", "255"}) {
        tools.setPowershellExitCodes(code);
        try {
            runTask(WinInetRefresh::refreshWindowsProxy());
            // Reached only when the task returns without throwing StateError.
            FAIL() << "exit code " << code << " passed";
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(), "Не удалось обновить состояние системного proxy.");
        }
    }
}

} // namespace
