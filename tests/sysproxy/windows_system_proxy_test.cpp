#include "fake_windows_tools.h"
#include "model/store.h"
#include "platform/errors.h"
#include "run_task.h"
#include "sysproxy/windows_system_proxy.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::UnorderedElementsAreArray;
using TestSupport::runTask;
using Value = FakeWindowsTools::Value;
using Calls = QList<QStringList>;

const QString kKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The script, spelled out here on its own so that a slip in the product shows.
const QString kScript =
    R"ps(Add-Type -TypeDefinition 'using System; using System.Runtime.InteropServices; public class WinInetRefresh { [DllImport("wininet.dll", SetLastError=true)] public static extern bool InternetSetOption(IntPtr hInternet, int dwOption, IntPtr lpBuffer, int dwBufferLength); }'; [WinInetRefresh]::InternetSetOption([IntPtr]::Zero, 39, [IntPtr]::Zero, 0) | Out-Null; [WinInetRefresh]::InternetSetOption([IntPtr]::Zero, 37, [IntPtr]::Zero, 0) | Out-Null)ps";

QStringList query(const QString& name)
{
    return {"reg.exe", "query", kKey, "/v", name};
}
QStringList add(const QString& name, const QString& type, const QString& data)
{
    return {"reg.exe", "add", kKey, "/v", name, "/t", type, "/d", data, "/f"};
}
QStringList del(const QString& name)
{
    return {"reg.exe", "delete", kKey, "/v", name, "/f"};
}
QStringList refresh()
{
    return {"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
            "-Command",       kScript};
}

const Calls kQueries{query("ProxyEnable"), query("ProxyServer"), query("ProxyOverride"),
                     query("AutoConfigURL")};
// ProxyServer first, so that the next start recognises any change as the client's.
const Calls kSwitchToClient{
    add("ProxyServer", "REG_SZ", "127.0.0.1:17809"), add("ProxyEnable", "REG_DWORD", "1"),
    add("ProxyOverride", "REG_SZ", "<local>;127.*;localhost"), del("AutoConfigURL"), refresh()};

// The values while the client's proxy is on (the stand-in shows a DWORD in hex).
const QList<Value> kClientRegistry{{"ProxyEnable", "REG_DWORD", "0x1"},
                                   {"ProxyServer", "REG_SZ", "127.0.0.1:17809"},
                                   {"ProxyOverride", "REG_SZ", "<local>;127.*;localhost"}};

const QList<Value> kUsersProxy{{"ProxyEnable", "REG_DWORD", "0x1"},
                               {"ProxyServer", "REG_SZ", "proxy.corp:3128"},
                               {"ProxyOverride", "REG_SZ", "*.corp;<local>"},
                               {"AutoConfigURL", "REG_SZ", "http://wpad.corp/proxy.pac"}};

// ProxyServer last, so that a restore cut short still shows the client's proxy.
const Calls kRestoreUsersProxy{add("ProxyEnable", "REG_DWORD", "0x1"),
                               add("ProxyOverride", "REG_SZ", "*.corp;<local>"),
                               add("AutoConfigURL", "REG_SZ", "http://wpad.corp/proxy.pac"),
                               add("ProxyServer", "REG_SZ", "proxy.corp:3128"), refresh()};

class SystemProxy : public ::testing::Test {
protected:
    QByteArray backupBytes() const { return readFileBytes(Store::proxyBackupFile()); }
    bool backupExists() const { return QFile::exists(Store::proxyBackupFile()); }
    void writeBackup(const QByteArray& bytes) const { writeFileBytes(Store::proxyBackupFile(), bytes); }

    TempDataDir data;
    FakeWindowsTools tools;
};

TEST_F(SystemProxy, ReadStateAsksForTheFourValuesInOrder)
{
    // Stored in another order than the client asks for them.
    tools.setRegistry({kUsersProxy[3], kUsersProxy[1], {"ProxyEnable", "REG_DWORD", "0x0"}, kUsersProxy[2]});
    const ProxyState state = runTask(WindowsSystemProxy::readState());
    EXPECT_EQ(tools.calls(), kQueries);
    EXPECT_EQ(JsonText::compact(state.toJson()),
              QByteArray(R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"},)"
                         R"("ProxyServer":{"type":"REG_SZ","data":"proxy.corp:3128"},)"
                         R"("ProxyOverride":{"type":"REG_SZ","data":"*.corp;<local>"},)"
                         R"("AutoConfigURL":{"type":"REG_SZ","data":"http://wpad.corp/proxy.pac"}})"));
}

TEST_F(SystemProxy, EnableBacksUpSwitchesAndRestoreReturnsEverything)
{
    tools.setRegistry(kUsersProxy);
    ASSERT_FALSE(QDir(Store::dir()).exists());

    const ProxyState before = runTask(WindowsSystemProxy::enable());
    EXPECT_EQ(tools.calls(), kQueries + kSwitchToClient);
    EXPECT_THAT(tools.registry(), UnorderedElementsAreArray(kClientRegistry));
    EXPECT_EQ(backupBytes(), JsonText::compact(before.toJson()));
    ASSERT_EQ(before.entries().size(), 4u);
    EXPECT_EQ(*before.find("ProxyServer"), (ProxyValue{.type = "REG_SZ", .data = "proxy.corp:3128"}));

    tools.clearCalls();
    runTask(WindowsSystemProxy::restore(before));
    EXPECT_EQ(tools.calls(), kRestoreUsersProxy);
    EXPECT_THAT(tools.registry(), UnorderedElementsAreArray(kUsersProxy));
    EXPECT_FALSE(backupExists());
}

// One switch on and back off, from the values the user had before.
struct RoundTripCase {
    const char* label;
    QList<Value> before;
    QString failures;        // reg.exe failures while reading
    QByteArray backup;       // proxy-backup.json while connected
    Calls restoreCalls;      // registry writes of the restore, refresh not included
    QList<Value> afterwards; // the registry after the restore
};

void PrintTo(const RoundTripCase& c, std::ostream* out)
{
    *out << c.label;
}

class SystemProxyRoundTrip : public SystemProxy, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(SystemProxyRoundTrip, BacksUpSwitchesAndRestores)
{
    const RoundTripCase& c = GetParam();
    tools.setRegistry(c.before);
    tools.setRegistryFailures(c.failures);

    const ProxyState state = runTask(WindowsSystemProxy::enable());
    EXPECT_EQ(tools.calls(), kQueries + kSwitchToClient);
    EXPECT_EQ(backupBytes(), c.backup);
    EXPECT_EQ(JsonText::compact(state.toJson()), c.backup);
    EXPECT_THAT(tools.registry(), UnorderedElementsAreArray(kClientRegistry));

    tools.clearCalls();
    runTask(WindowsSystemProxy::restore(state));
    EXPECT_EQ(tools.calls(), c.restoreCalls + Calls{refresh()});
    EXPECT_THAT(tools.registry(), UnorderedElementsAreArray(c.afterwards));
    EXPECT_FALSE(backupExists());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemProxyRoundTrip,
    ::testing::Values(
        RoundTripCase{"NoProxyBefore",
                      {{"ProxyEnable", "REG_DWORD", "0x0"}},
                      {},
                      R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"}})",
                      {add("ProxyEnable", "REG_DWORD", "0x0"), del("ProxyOverride"), del("AutoConfigURL"),
                       del("ProxyServer")},
                      {{"ProxyEnable", "REG_DWORD", "0x0"}}},
        RoundTripCase{"PacAddressBefore",
                      {{"ProxyEnable", "REG_DWORD", "0x0"},
                       {"AutoConfigURL", "REG_EXPAND_SZ", "http://wpad.corp/proxy.pac"}},
                      {},
                      R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"},)"
                      R"("AutoConfigURL":{"type":"REG_EXPAND_SZ","data":"http://wpad.corp/proxy.pac"}})",
                      {add("ProxyEnable", "REG_DWORD", "0x0"), del("ProxyOverride"),
                       add("AutoConfigURL", "REG_EXPAND_SZ", "http://wpad.corp/proxy.pac"),
                       del("ProxyServer")},
                      {{"ProxyEnable", "REG_DWORD", "0x0"},
                       {"AutoConfigURL", "REG_EXPAND_SZ", "http://wpad.corp/proxy.pac"}}},
        RoundTripCase{"QueryLineWithoutData",
                      {{"ProxyEnable", "REG_DWORD", "0x1"},
                       {"ProxyServer", "REG_SZ", "proxy.corp:3128"},
                       {"ProxyOverride", "REG_SZ", ""}},
                      {},
                      R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x1"},)"
                      R"("ProxyServer":{"type":"REG_SZ","data":"proxy.corp:3128"}})",
                      {add("ProxyEnable", "REG_DWORD", "0x1"), del("ProxyOverride"), del("AutoConfigURL"),
                       add("ProxyServer", "REG_SZ", "proxy.corp:3128")},
                      {{"ProxyEnable", "REG_DWORD", "0x1"}, {"ProxyServer", "REG_SZ", "proxy.corp:3128"}}},
        RoundTripCase{"FailedQueryCountsAsAbsent",
                      kUsersProxy,
                      "query:AutoConfigURL",
                      R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x1"},)"
                      R"("ProxyServer":{"type":"REG_SZ","data":"proxy.corp:3128"},)"
                      R"("ProxyOverride":{"type":"REG_SZ","data":"*.corp;<local>"}})",
                      {add("ProxyEnable", "REG_DWORD", "0x1"),
                       add("ProxyOverride", "REG_SZ", "*.corp;<local>"), del("AutoConfigURL"),
                       add("ProxyServer", "REG_SZ", "proxy.corp:3128")},
                      {kUsersProxy[0], kUsersProxy[1], kUsersProxy[2]}},
        RoundTripCase{"NothingSetRestoresAnEmptyState",
                      {},
                      {},
                      "{}",
                      {del("ProxyEnable"), del("ProxyOverride"), del("AutoConfigURL"), del("ProxyServer")},
                      {}},
        RoundTripCase{
            "NonAsciiData",
            {{"ProxyEnable", "REG_DWORD", "0x0"}, {"ProxyOverride", "REG_SZ", "*.пример.рф;<local>"}},
            {},
            R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"},)"
            R"("ProxyOverride":{"type":"REG_SZ","data":"*.пример.рф;<local>"}})",
            {add("ProxyEnable", "REG_DWORD", "0x0"), add("ProxyOverride", "REG_SZ", "*.пример.рф;<local>"),
             del("AutoConfigURL"), del("ProxyServer")},
            {{"ProxyEnable", "REG_DWORD", "0x0"}, {"ProxyOverride", "REG_SZ", "*.пример.рф;<local>"}}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& param) { return std::string(param.param.label); });

TEST_F(SystemProxy, EnableReplacesAnOlderBackupEvenWhenAlreadyPointingAtTheClient)
{
    // A restore failed earlier: the old backup is still there and the proxy names the client.
    writeBackup(R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"}})");
    tools.setRegistry(kClientRegistry);
    const ProxyState state = runTask(WindowsSystemProxy::enable());
    EXPECT_EQ(backupBytes(),
              QByteArray(R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x1"},)"
                         R"("ProxyServer":{"type":"REG_SZ","data":"127.0.0.1:17809"},)"
                         R"("ProxyOverride":{"type":"REG_SZ","data":"<local>;127.*;localhost"}})"));
    EXPECT_EQ(JsonText::compact(state.toJson()), backupBytes());
}

TEST_F(SystemProxy, BackupIsReplacedWholeNotRewrittenInPlace)
{
    // A second name for the old file keeps its content only if the new backup arrives as
    // a new file renamed over the old one; writing into the old file would change both.
    const QByteArray old = R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"}})";
    writeBackup(old);
    const QString link = data.path("old-backup-link");
    std::error_code linked;
    std::filesystem::create_hard_link(std::filesystem::path(Store::proxyBackupFile().toStdU16String()),
                                      std::filesystem::path(link.toStdU16String()), linked);
    ASSERT_FALSE(linked) << linked.message();
    tools.setRegistry(kUsersProxy);

    runTask(WindowsSystemProxy::enable());
    EXPECT_EQ(readFileBytes(link), old);
    EXPECT_EQ(backupBytes(),
              JsonText::compact(ProxyState{{"ProxyEnable", {"REG_DWORD", "0x1"}},
                                           {"ProxyServer", {"REG_SZ", "proxy.corp:3128"}},
                                           {"ProxyOverride", {"REG_SZ", "*.corp;<local>"}},
                                           {"AutoConfigURL", {"REG_SZ", "http://wpad.corp/proxy.pac"}}}
                                    .toJson()));
    const QStringList leftovers = QDir(Store::dir()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(leftovers, QStringList{"proxy-backup.json"}) << "no temporary file stays behind";
}

TEST_F(SystemProxy, BackupThatCannotBeWrittenLeavesTheRegistryAlone)
{
    // The data folder's name is taken by a file, so the backup has nowhere to go.
    writeFileBytes(Store::dir(), "not a folder");
    tools.setRegistry(kUsersProxy);
    EXPECT_THROW(runTask(WindowsSystemProxy::enable()), PlatformError);
    EXPECT_EQ(tools.calls(), kQueries);
    EXPECT_EQ(tools.registry(), kUsersProxy);
}

TEST_F(SystemProxy, EnableFailingAtProxyEnablePutsEverythingBack)
{
    tools.setRegistry(kUsersProxy);
    tools.setRegistryFailures("add:ProxyEnable=1");
    try {
        runTask(WindowsSystemProxy::enable());
        FAIL() << "enable succeeded";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), "Не удалось записать настройку системного proxy.");
    }
    const Calls failedSwitch{add("ProxyServer", "REG_SZ", "127.0.0.1:17809"),
                             add("ProxyEnable", "REG_DWORD", "1")};
    EXPECT_EQ(tools.calls(), kQueries + failedSwitch + kRestoreUsersProxy);
    EXPECT_EQ(tools.registry(), kUsersProxy);
    EXPECT_FALSE(backupExists());
}

TEST_F(SystemProxy, EnableFailingAtProxyOverrideWithNoProxyBeforeDeletesWhatItWrote)
{
    tools.setRegistry({{"ProxyEnable", "REG_DWORD", "0x0"}});
    tools.setRegistryFailures("add:ProxyOverride");
    EXPECT_THROW(runTask(WindowsSystemProxy::enable()), StateError);
    EXPECT_EQ(tools.registry(), (QList<Value>{{"ProxyEnable", "REG_DWORD", "0x0"}}));
    EXPECT_FALSE(backupExists());
}

TEST_F(SystemProxy, EnableFailingAtTheRefreshPutsEverythingBack)
{
    tools.setRegistry(kUsersProxy);
    tools.setPowershellExitCodes("1,0");
    try {
        runTask(WindowsSystemProxy::enable());
        FAIL() << "enable succeeded";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), "Не удалось обновить состояние системного proxy.");
    }
    EXPECT_EQ(tools.calls(), kQueries + kSwitchToClient + kRestoreUsersProxy);
    EXPECT_THAT(tools.registry(), UnorderedElementsAreArray(kUsersProxy));
    EXPECT_FALSE(backupExists());
}

TEST_F(SystemProxy, FailedRollbackKeepsTheBackupAndReportsTheFirstError)
{
    tools.setRegistry(kUsersProxy);
    tools.setRegistryFailures("add:ProxyServer=127.0.0.1:17809");
    tools.setPowershellExitCodes("1");
    try {
        runTask(WindowsSystemProxy::enable());
        FAIL() << "enable succeeded";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), "Не удалось записать настройку системного proxy.");
    }
    EXPECT_EQ(tools.registry(), kUsersProxy) << "the values go back before the refresh fails";
    EXPECT_EQ(ProxyState::fromJson(*JsonText::parse(backupBytes())), runTask(WindowsSystemProxy::readState()))
        << "the backup stays for the next start";
}

TEST_F(SystemProxy, RestoreStopsAtTheFirstFailedWrite)
{
    tools.setRegistry(kClientRegistry);
    writeBackup("{}");
    tools.setRegistryFailures("add:ProxyOverride");
    const ProxyState saved{{"ProxyEnable", {"REG_DWORD", "0x0"}},
                           {"ProxyServer", {"REG_SZ", "proxy.corp:3128"}},
                           {"ProxyOverride", {"REG_SZ", "*.corp"}}};
    try {
        runTask(WindowsSystemProxy::restore(saved));
        FAIL() << "restore succeeded";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), "Не удалось записать настройку системного proxy.");
    }
    EXPECT_EQ(tools.calls(),
              (Calls{add("ProxyEnable", "REG_DWORD", "0x0"), add("ProxyOverride", "REG_SZ", "*.corp")}));
    EXPECT_EQ(tools.registry(),
              (QList<Value>{{"ProxyEnable", "REG_DWORD", "0x0"}, kClientRegistry[1], kClientRegistry[2]}))
        << "ProxyServer still names the client, so the next start can finish the restore";
    EXPECT_TRUE(backupExists());
}

TEST_F(SystemProxy, RestoreWithAFailedRefreshKeepsTheBackup)
{
    tools.setRegistry(kClientRegistry);
    writeBackup("{}");
    tools.setPowershellExitCodes("1");
    EXPECT_THROW(runTask(WindowsSystemProxy::restore(ProxyState{})), StateError);
    EXPECT_EQ(tools.calls(), (Calls{del("ProxyEnable"), del("ProxyOverride"), del("AutoConfigURL"),
                                    del("ProxyServer"), refresh()}));
    EXPECT_TRUE(tools.registry().isEmpty());
    EXPECT_TRUE(backupExists());
}

TEST_F(SystemProxy, RestoreWithoutABackupFileIsFine)
{
    tools.setRegistry(kClientRegistry);
    runTask(WindowsSystemProxy::restore(ProxyState{{"ProxyEnable", {"REG_DWORD", "0x0"}}}));
    EXPECT_EQ(tools.registry(), (QList<Value>{{"ProxyEnable", "REG_DWORD", "0x0"}}));
    EXPECT_FALSE(backupExists());
}

TEST_F(SystemProxy, WithoutRegExeSwitchingFailsWithThePlatformsError)
{
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    writeBackup(R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"}})");
    EXPECT_THROW(runTask(WindowsSystemProxy::readState()), PlatformError);
    EXPECT_THROW(runTask(WindowsSystemProxy::enable()), PlatformError);
    EXPECT_TRUE(backupExists()) << "a failed read leaves the old backup alone";
    runTask(WindowsSystemProxy::recoverInterruptedSession());
    EXPECT_TRUE(backupExists()) << "what cannot be checked stays for the next start";
    qputenv("PATH", path);
}

// Start-up after a crash, with or without a backup file left behind. A backup that
// cannot be decoded is given up before the registry is even read; one that could not be
// put back stays for the next start.
struct RecoveryCase {
    const char* label;
    QList<Value> registry;
    std::optional<QByteArray> backup;
    QString failures;
    Calls calls; // every reg.exe and powershell.exe call
    QList<Value> afterwards;
    bool backupKept = false;
};

void PrintTo(const RecoveryCase& c, std::ostream* out)
{
    *out << c.label;
}

class SystemProxyRecovery : public SystemProxy, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(SystemProxyRecovery, RestoresOnlyWhileTheClientIsSet)
{
    const RecoveryCase& c = GetParam();
    tools.setRegistry(c.registry);
    tools.setRegistryFailures(c.failures);
    if (c.backup)
        writeBackup(*c.backup);

    runTask(WindowsSystemProxy::recoverInterruptedSession());
    EXPECT_EQ(tools.calls(), c.calls);
    EXPECT_THAT(tools.registry(), UnorderedElementsAreArray(c.afterwards));
    EXPECT_EQ(backupExists(), c.backupKept);
}

const QByteArray kPacBackup = R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"},)"
                              R"("AutoConfigURL":{"type":"REG_SZ","data":"http://wpad/proxy.pac"}})";
const Calls kRestorePac{add("ProxyEnable", "REG_DWORD", "0x0"), del("ProxyOverride"),
                        add("AutoConfigURL", "REG_SZ", "http://wpad/proxy.pac"), del("ProxyServer"),
                        refresh()};
const QList<Value> kPacRegistry{{"ProxyEnable", "REG_DWORD", "0x0"},
                                {"AutoConfigURL", "REG_SZ", "http://wpad/proxy.pac"}};

QList<Value> clientRegistryWithServer(const QString& server)
{
    QList<Value> values = kClientRegistry;
    values[1].data = server;
    return values;
}

RecoveryCase untouched(const char* label, const QString& server)
{
    return RecoveryCase{label,    clientRegistryWithServer(server), kPacBackup, {},
                        kQueries, clientRegistryWithServer(server)};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemProxyRecovery,
    ::testing::Values(
        RecoveryCase{"NoBackupFile", kClientRegistry, std::nullopt, {}, {}, kClientRegistry},
        RecoveryCase{"ClientStillSet", kClientRegistry, kPacBackup, {}, kQueries + kRestorePac, kPacRegistry},
        RecoveryCase{"EmptyBackupDeletesAllFour",
                     kClientRegistry,
                     QByteArray("{}"),
                     {},
                     kQueries + Calls{del("ProxyEnable"), del("ProxyOverride"), del("AutoConfigURL"),
                                      del("ProxyServer"), refresh()},
                     {}},
        untouched("UsersOwnProxyAtStartUp", "proxy.corp:3128"),
        RecoveryCase{"NoProxyServerAtAll",
                     {{"ProxyEnable", "REG_DWORD", "0x1"}},
                     kPacBackup,
                     {},
                     kQueries,
                     {{"ProxyEnable", "REG_DWORD", "0x1"}}},
        RecoveryCase{"DamagedBackupWhileClientSet",
                     kClientRegistry,
                     QByteArray(R"({"ProxyEnable":{"type":"REG_DW)"),
                     {},
                     {},
                     kClientRegistry},
        RecoveryCase{"BackupNotAnObject", kClientRegistry, QByteArray("[1,2]"), {}, {}, kClientRegistry},
        RecoveryCase{"BackupMemberNotAnObject",
                     kClientRegistry,
                     QByteArray(R"({"ProxyEnable":"0x0"})"),
                     {},
                     {},
                     kClientRegistry},
        RecoveryCase{"BackupNotUtf8",
                     kClientRegistry,
                     QByteArray("{\"ProxyEnable\":\"\xff\"}"),
                     {},
                     {},
                     kClientRegistry},
        RecoveryCase{"FailedRestoreKeepsTheFile", kClientRegistry, kPacBackup, "add:ProxyEnable",
                     kQueries + Calls{add("ProxyEnable", "REG_DWORD", "0x0")}, kClientRegistry, true},
        untouched("LongerPort", "127.0.0.1:178090"), untouched("ShorterPort", "127.0.0.1:1780"),
        untouched("WithScheme", "http://127.0.0.1:17809"),
        untouched("PerProtocolList", "http=127.0.0.1:17809;https=127.0.0.1:17809"),
        untouched("LocalhostByName", "localhost:17809"), untouched("TextAfterABlank", "127.0.0.1:17809 old"),
        untouched("TextBeforeABlank", "old 127.0.0.1:17809")),
    [](const ::testing::TestParamInfo<RecoveryCase>& param) { return std::string(param.param.label); });

TEST_F(SystemProxy, RecoveryThatFailedIsDoneAtTheNextStart)
{
    tools.setRegistry(kClientRegistry);
    writeBackup(kPacBackup);
    tools.setRegistryFailures("add:AutoConfigURL");
    runTask(WindowsSystemProxy::recoverInterruptedSession());
    EXPECT_TRUE(backupExists());

    tools.setRegistryFailures({});
    runTask(WindowsSystemProxy::recoverInterruptedSession());
    EXPECT_THAT(tools.registry(), UnorderedElementsAreArray(kPacRegistry));
    EXPECT_FALSE(backupExists());
}

// A crash while the proxy is being switched on or back off: the client dies with one
// reg.exe call in flight, and that call still completes after the client has gone.
// Whatever the client had changed by then must be recognisable as its own at the next
// start, which then puts the user's values back.
struct CrashCase {
    const char* label;
    const char* hold;    // the reg.exe call in flight when the client dies
    bool whileRestoring; // the client switches on, then back off
};

void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.label;
}

class SystemProxyCrash : public SystemProxy, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(SystemProxyCrash, NextStartPutsTheUsersValuesBack)
{
    const CrashCase& c = GetParam();
    // A corporate proxy that the user has switched off.
    const QList<Value> usersProxyOff{{"ProxyEnable", "REG_DWORD", "0x0"},
                                     {"ProxyServer", "REG_SZ", "proxy.corp:3128"},
                                     {"ProxyOverride", "REG_SZ", "*.corp;<local>"},
                                     {"AutoConfigURL", "REG_SZ", "http://wpad.corp/proxy.pac"}};
    tools.setRegistry(usersProxyOff);
    tools.setRegistryHold(c.hold);

    QProcess client;
    client.start(qEnvironmentVariable("ZYKVORN_TEST_BIN") + "/sysproxy_crash_client",
                 c.whileRestoring ? QStringList{"windows", "restore"} : QStringList{"windows"});
    ASSERT_TRUE(tools.waitUntilHeld()) << client.readAll().toStdString();
    client.kill();
    ASSERT_TRUE(client.waitForFinished());
    tools.releaseHeldCall();
    ASSERT_TRUE(tools.waitUntilHeldCallFinished());
    tools.setRegistryHold({});
    ASSERT_TRUE(backupExists());

    runTask(WindowsSystemProxy::recoverInterruptedSession());
    EXPECT_THAT(tools.registry(), UnorderedElementsAreArray(usersProxyOff));
    EXPECT_FALSE(backupExists());
}

INSTANTIATE_TEST_SUITE_P(
    EachWrite, SystemProxyCrash,
    ::testing::Values(CrashCase{"EnableAtProxyServer", "add:ProxyServer", false},
                      CrashCase{"EnableAtProxyEnable", "add:ProxyEnable", false},
                      CrashCase{"EnableAtProxyOverride", "add:ProxyOverride", false},
                      CrashCase{"EnableAtAutoConfigURL", "delete:AutoConfigURL", false},
                      CrashCase{"RestoreAtProxyEnable", "add:ProxyEnable=0x0", true},
                      CrashCase{"RestoreAtProxyOverride", "add:ProxyOverride=*.corp;<local>", true},
                      CrashCase{"RestoreAtAutoConfigURL", "add:AutoConfigURL", true},
                      CrashCase{"RestoreAtProxyServer", "add:ProxyServer=proxy.corp:3128", true}),
    [](const ::testing::TestParamInfo<CrashCase>& param) { return std::string(param.param.label); });

} // namespace
