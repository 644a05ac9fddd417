/*
 * Tests WindowsSystemProxy against the FakeWinInet member, which holds per-connection proxy
 * options for the LAN (empty name) and named dial-up and VPN entries. enable switches every
 * connection to the client's server and bypass list, writes a backup file, announces the change
 * and returns the user's options as a ProxyState. restore puts back each field that still holds
 * the client's value, announces, and deletes the backup. A failed enable rolls back, a failed
 * restore keeps the backup, and recoverInterruptedSession uses that backup at the next start,
 * including after a helper process is killed mid-way.
 */
#include "fake_wininet.h"
#include "model/store.h"
#include "platform/errors.h"
#include "run_task.h"
#include "sysproxy/windows_system_proxy.h"
#include "temp_data_dir.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using TestSupport::runTask;
using Connections = QList<ConnectionProxy>;

// Flag bits as ConnectionProxy defines them, combined with | in the connection lists below.
constexpr quint32 kDirect = ConnectionProxy::kDirect;
constexpr quint32 kProxy = ConnectionProxy::kProxy;
constexpr quint32 kScript = ConnectionProxy::kAutoProxyUrl;
constexpr quint32 kDetect = ConnectionProxy::kAutoDetect;

// The exact text enable writes into every connection; the untouched recovery cases show that
// recovery recognises the client's setting only by this exact server string.
const QString kClientServer = "127.0.0.1:17809";
const QString kClientBypass = "<local>;127.*;localhost";
// A PPPoE entry of a home provider and a VPN: Windows uses their own settings while
// they are connected, not the LAN's.
const QString kPppoe = "Дом.ру PPPoE";
const QString kVpn = "VPN работа";

// Options left out stay nullopt, meaning absent, which the backup keeps distinct from an empty
// string.
ConnectionProxy connection(const QString& name, quint32 flags, std::optional<QString> server = {},
                           std::optional<QString> bypass = {}, std::optional<QString> script = {})
{
    return ConnectionProxy{.connection = name,
                           .flags = flags,
                           .server = std::move(server),
                           .bypass = std::move(bypass),
                           .autoConfigUrl = std::move(script)};
}

// A corporate proxy with a setup script and automatic detection on the LAN, the
// provider's own proxy on the PPPoE entry, nothing on the VPN.
const Connections kUsersConnections{connection("", kDirect | kProxy | kScript | kDetect, "proxy.corp:3128",
                                               "*.corp;<local>", "http://wpad.corp/proxy.pac"),
                                    connection(kPppoe, kDirect | kProxy, "10.0.0.1:8080", "*.пример.рф"),
                                    connection(kVpn, kDirect)};

// What every connection holds while the client's proxy is on.
Connections switchedToClient(const Connections& user)
{
    // clientOptions maps one user connection to its switched form, so recovery cases can build the
    // state after enable without running it.
    Connections client;
    for (const ConnectionProxy& connection : user)
        client.append(WindowsSystemProxy::clientOptions(connection));
    return client;
}

class SystemProxy : public ::testing::Test {
protected:
    bool backupExists() const { return QFile::exists(Store::proxyBackupFile()); }
    void writeBackup(const QByteArray& bytes) const { writeFileBytes(Store::proxyBackupFile(), bytes); }

    TempDataDir data;
    FakeWinInet wininet;
};

TEST_F(SystemProxy, EnableSwitchesEveryConnectionAndRestorePutsEachBackExactly)
{
    wininet.setConnections(kUsersConnections);

    // before holds the user's original options, and the restore calls below need it.
    const ProxyState before = runTask(WindowsSystemProxy::enable());
    // The returned state must decode through fromState to exactly the user's connections, in their
    // original order.
    EXPECT_EQ(WindowsSystemProxy::fromState(before),
              std::optional(std::vector(kUsersConnections.begin(), kUsersConnections.end())));
    const Connections connected = wininet.allConnections();
    // The LAN and both named entries must all now point at the client.
    ASSERT_EQ(connected.size(), 3);
    for (const ConnectionProxy& each : connected) {
        EXPECT_EQ(each.server, kClientServer) << each.connection.toStdString();
        EXPECT_EQ(each.bypass, kClientBypass);
        EXPECT_EQ(each.flags, kDirect | kProxy) << "no script and no detection ahead of the proxy";
    }
    EXPECT_EQ(connected[0].autoConfigUrl, "http://wpad.corp/proxy.pac") << "the script's address is kept";
    // calls() logs each WinINet call as a string list; the announcement must come last, after
    // every write.
    EXPECT_EQ(wininet.calls().last(), QStringList{"announce"});
    EXPECT_TRUE(backupExists());

    // Clearing the log makes the next check see restore's own announcement, not enable's.
    wininet.clearCalls();
    runTask(WindowsSystemProxy::restore(before));
    EXPECT_EQ(wininet.allConnections(), kUsersConnections);
    EXPECT_EQ(wininet.calls().last(), QStringList{"announce"});
    EXPECT_FALSE(backupExists());
}

// Values that a round trip must keep as they were, each on the LAN alone.
struct RoundTripCase {
    const char* label;
    ConnectionProxy lan;
};

class SystemProxyRoundTrip : public SystemProxy, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(SystemProxyRoundTrip, KeepsTheValuesExactly)
{
    wininet.setConnections({GetParam().lan});
    const ProxyState before = runTask(WindowsSystemProxy::enable());
    // Only the LAN exists here, so entry 0 is the one under test.
    EXPECT_EQ(wininet.allConnections().value(0).server, kClientServer);
    runTask(WindowsSystemProxy::restore(before));
    // Equality covers the flags and each optional string, so a nullopt coming back as "" or the
    // reverse fails the case.
    EXPECT_EQ(wininet.allConnections(), Connections{GetParam().lan});
}

// ProxySwitchedOffButKept: a server and bypass list stored without kProxy must survive even though
// enable overwrites both.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemProxyRoundTrip,
    ::testing::Values(
        RoundTripCase{"NothingSet", connection("", kDirect)},
        RoundTripCase{"EmptyStaysEmpty", connection("", kDirect, "", "", "")},
        RoundTripCase{"NonAscii", connection("", kDirect | kScript, "прокси.рф:3128", "*.пример.рф;<local>",
                                             "http://вход.рф/прокси.pac")},
        RoundTripCase{"AutomaticDetectionOnly", connection("", kDirect | kDetect)},
        RoundTripCase{"ProxySwitchedOffButKept", connection("", kDirect, "proxy.corp:3128", "*.corp")}),
    [](const ::testing::TestParamInfo<RoundTripCase>& param) { return std::string(param.param.label); });

TEST_F(SystemProxy, TheBackupHoldsEveryConnectionAbsentAsNullEmptyAsEmpty)
{
    wininet.setConnections(
        {connection("", kDirect | kProxy, "proxy.corp:3128", ""), connection(kVpn, kDirect)});
    runTask(WindowsSystemProxy::enable());
    // The backup is compact JSON with a connections array in WinINet's order. Absent options are
    // written as null, the LAN's empty bypass stays "", and flags are plain numbers: 3 is
    // kDirect|kProxy and 1 is kDirect.
    EXPECT_EQ(
        readFileBytes(Store::proxyBackupFile()),
        QByteArray(
            R"({"connections":[)"
            R"({"connection":"","flags":3,"server":"proxy.corp:3128","bypass":"","autoConfigUrl":null},)"
            R"({"connection":"VPN работа","flags":1,"server":null,"bypass":null,"autoConfigUrl":null}]})"));
}

TEST_F(SystemProxy, RestoreLeavesWhatAnotherProgramChangedSince)
{
    wininet.setConnections(kUsersConnections);
    const ProxyState before = runTask(WindowsSystemProxy::enable());
    // Simulates another program editing one field on each of the first two connections after
    // enable.
    Connections changed = wininet.allConnections();
    changed[0].bypass = "*.other";    // another program's list on the LAN
    changed[1].server = "other:8080"; // and its server on the PPPoE entry
    wininet.setConnections(changed);

    // Restore works field by field: the edited LAN bypass and PPPoE server stay, while the
    // untouched fields, still the client's, go back to the user's values.
    runTask(WindowsSystemProxy::restore(before));
    const Connections after = wininet.allConnections();
    EXPECT_EQ(after[0].server, kUsersConnections[0].server);
    EXPECT_EQ(after[0].bypass, "*.other");
    EXPECT_EQ(after[0].flags, kUsersConnections[0].flags);
    EXPECT_EQ(after[1].server, "other:8080");
    EXPECT_EQ(after[1].bypass, kUsersConnections[1].bypass);
    EXPECT_EQ(after[2], kUsersConnections[2]);
}

// A failure part-way through switching on: the connections already switched go back, the
// backup goes unless the rollback failed too, and the caller hears the first error.
struct EnableFailureCase {
    const char* label;
    // Calls to fail, separated by |, such as a write to one connection with one server value; the
    // part before the first @ is the call kind the error message must name.
    QString failures;
    bool backupKept;      // the rollback failed as well
    bool connectionsBack; // every connection holds the user's options again
};

class SystemProxyEnableFailure : public SystemProxy,
                                 public ::testing::WithParamInterface<EnableFailureCase> {};

TEST_P(SystemProxyEnableFailure, PutsBackWhatItChanged)
{
    const EnableFailureCase& c = GetParam();
    wininet.setConnections(kUsersConnections);
    wininet.setFailures(c.failures);
    try {
        runTask(WindowsSystemProxy::enable());
        FAIL() << "switching on succeeded";
    } catch (const StateError& error) {
        // The message is a fixed prefix plus the failing call's kind, "write" or "announce".
        EXPECT_EQ(error.message(), QStringLiteral("WinINet отказал: ") + c.failures.section(u'@', 0, 0));
    }
    EXPECT_EQ(backupExists(), c.backupKept);
    EXPECT_EQ(wininet.allConnections() == kUsersConnections, c.connectionsBack);
}

// AtTheSecondConnection: the PPPoE write fails after the LAN was switched, so the LAN goes back
// and the backup is removed. AndAgainInTheRollback: the VPN write fails, then writing the LAN's
// server back fails too, so the connections stay mixed and the backup stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemProxyEnableFailure,
    ::testing::Values(
        EnableFailureCase{"AtTheSecondConnection", "write@" + kPppoe + "=127.0.0.1:17809", false, true},
        // The rollback's own announcement fails too: the options are back, and the backup
        // stays for the next start to finish the job.
        EnableFailureCase{"AtTheAnnouncement", "announce", true, true},
        EnableFailureCase{"AndAgainInTheRollback",
                          "write@" + kVpn + "=127.0.0.1:17809|write@=proxy.corp:3128", true, false}),
    [](const ::testing::TestParamInfo<EnableFailureCase>& param) { return std::string(param.param.label); });

TEST_F(SystemProxy, RestoreStopsAtTheFirstFailureAndKeepsTheBackup)
{
    wininet.setConnections(kUsersConnections);
    const ProxyState before = runTask(WindowsSystemProxy::enable());
    // Each failing restore must throw StateError and leave the backup, so a later attempt still
    // has the user's values.
    for (const QString& failure : {"write@" + kPppoe, QString("announce")}) {
        wininet.setFailures(failure);
        EXPECT_THROW(runTask(WindowsSystemProxy::restore(before)), StateError) << failure.toStdString();
        EXPECT_TRUE(backupExists());
    }
    // Once failures are cleared, the same before state completes the restore despite the earlier
    // partial writes.
    wininet.setFailures({});
    runTask(WindowsSystemProxy::restore(before));
    EXPECT_EQ(wininet.allConnections(), kUsersConnections);
    EXPECT_FALSE(backupExists());
}

TEST_F(SystemProxy, AnEntryRemovedWhileConnectedIsSkippedOnTheWayBack)
{
    wininet.setConnections(kUsersConnections);
    const ProxyState before = runTask(WindowsSystemProxy::enable());
    // Dropping the VPN entry simulates a connection deleted while switched on; restore must skip
    // it without failing and without recreating it.
    wininet.setConnections(wininet.allConnections().mid(0, 2));
    runTask(WindowsSystemProxy::restore(before));
    EXPECT_EQ(wininet.allConnections(), kUsersConnections.mid(0, 2));
    EXPECT_FALSE(backupExists());
}

// ---- The repair at the next start ----------------------------------------------------

// The backup of the LAN only as earlier versions wrote it (reg.exe's types and data),
// while the LAN still points at the client.
const QByteArray kRegistryBackup = R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"},)"
                                   R"("ProxyOverride":{"type":"REG_SZ","data":"*.пример.рф"},)"
                                   R"("AutoConfigURL":{"type":"REG_SZ","data":"http://wpad/proxy.pac"}})";

// now is what WinINet holds at start, backup is the file's contents or nullopt for no file, and
// afterwards is the expected connections; backupKept says whether the file must survive.
struct RecoveryCase {
    const char* label;
    Connections now;
    std::optional<QByteArray> backup;
    QString failures;
    Connections afterwards;
    bool backupKept = false;
};

class SystemProxyRecovery : public SystemProxy, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(SystemProxyRecovery, RestoresOnlyWhileTheClientIsSet)
{
    const RecoveryCase& c = GetParam();
    wininet.setConnections(c.now);
    wininet.setFailures(c.failures);
    if (c.backup)
        writeBackup(*c.backup);

    // recoverInterruptedSession must not throw in any row, including damaged backups and failing
    // WinINet calls.
    runTask(WindowsSystemProxy::recoverInterruptedSession());
    EXPECT_EQ(wininet.allConnections(), c.afterwards);
    EXPECT_EQ(backupExists(), c.backupKept);
}

// Writes a backup in the current connections format, the same shape the earlier test checks byte
// for byte.
QByteArray backupOf(const Connections& connections)
{
    Json list = Json::array();
    for (const ConnectionProxy& each : connections)
        list.push_back(each.toJson());
    return JsonText::compact(Json{{"connections", list}});
}

// A LAN whose server is not exactly the client's, together with a valid backup: recovery must
// leave the connection as it is and still delete the backup.
RecoveryCase untouched(const char* label, const QString& server)
{
    const Connections now{connection("", kDirect | kProxy, server, kClientBypass)};
    return RecoveryCase{label, now, backupOf({connection("", kDirect)}), {}, now};
}

const Connections kClientLan{connection("", kDirect | kProxy, kClientServer, kClientBypass)};

// The untouched servers differ from kClientServer only by a longer port, a scheme or trailing
// text, so recognition is an exact match. BackupOfAnEarlierVersion maps the old registry form onto
// the LAN: ProxyEnable 0x0 gives kDirect with no server, and AutoConfigURL adds kScript. Damaged,
// non-object, wrong-shape and non-UTF-8 backups are deleted and the LAN is left alone. A failing
// write or read keeps the file for a later start.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemProxyRecovery,
    ::testing::Values(
        RecoveryCase{"NoBackupFile", kClientLan, std::nullopt, {}, kClientLan},
        RecoveryCase{"ClientStillSet",
                     switchedToClient(kUsersConnections),
                     backupOf(kUsersConnections),
                     {},
                     kUsersConnections},
        RecoveryCase{"ClientSetOnlyOnTheFirstConnection",
                     switchedToClient(kUsersConnections.mid(0, 1)) + kUsersConnections.mid(1),
                     backupOf(kUsersConnections),
                     {},
                     kUsersConnections},
        RecoveryCase{
            "BackupOfAnEarlierVersion",
            kClientLan,
            kRegistryBackup,
            {},
            {connection("", kDirect | kScript, std::nullopt, "*.пример.рф", "http://wpad/proxy.pac")}},
        untouched("UsersOwnProxyAtStartUp", "proxy.corp:3128"), untouched("LongerPort", "127.0.0.1:178090"),
        untouched("WithScheme", "http://127.0.0.1:17809"),
        untouched("TextAfterABlank", "127.0.0.1:17809 old"),
        RecoveryCase{"DamagedBackup", kClientLan, QByteArray(R"({"connections":[{"conn)"), {}, kClientLan},
        RecoveryCase{"BackupNotAnObject", kClientLan, QByteArray("[1,2]"), {}, kClientLan},
        RecoveryCase{"ConnectionOfTheWrongShape",
                     kClientLan,
                     QByteArray(R"({"connections":[{"flags":"3"}]})"),
                     {},
                     kClientLan},
        RecoveryCase{"BackupNotUtf8", kClientLan, QByteArray("{\"ProxyEnable\":\"\xff\"}"), {}, kClientLan},
        RecoveryCase{"FailedRestoreKeepsTheFile", kClientLan, backupOf({connection("", kDirect)}), "write",
                     kClientLan, true},
        RecoveryCase{"UnreadableSettingsKeepTheFile", kClientLan, backupOf({connection("", kDirect)}), "read",
                     kClientLan, true}),
    [](const ::testing::TestParamInfo<RecoveryCase>& param) { return std::string(param.param.label); });

#ifndef Q_OS_WIN
// Off Windows, reading and enabling throw PlatformError before any backup is written.
TEST(SystemProxyWithoutWinInet, SwitchingFailsWithThePlatformsErrorAndChangesNothing)
{
    TempDataDir data;
    EXPECT_THROW(runTask(WindowsSystemProxy::readState()), PlatformError);
    EXPECT_THROW(runTask(WindowsSystemProxy::enable()), PlatformError);
    EXPECT_FALSE(QFile::exists(Store::proxyBackupFile()));
}
#endif

// A crash while the proxy is being switched on or back off: the client dies with one
// WinINet call about to happen. Whatever it had changed by then must be recognisable as
// its own at the next start, which then puts the user's values back.
struct CrashCase {
    const char* label;
    QString hold;        // the call the client dies before
    bool whileRestoring; // the client switches on, then back off
};

class SystemProxyCrash : public SystemProxy, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(SystemProxyCrash, NextStartPutsTheUsersValuesBack)
{
    const CrashCase& c = GetParam();
    wininet.setConnections(kUsersConnections);
    // setHold makes wininet block at the named call, so the killed process dies with that call
    // still pending.
    wininet.setHold(c.hold);

    QProcess client;
    // The helper binary is located through a test environment variable; with "restore" it switches
    // on and then back off.
    client.start(qEnvironmentVariable("ZYKVORN_TEST_BIN") + "/sysproxy_crash_client",
                 c.whileRestoring ? QStringList{"windows", "restore"} : QStringList{"windows"});
    // Waiting for the hold before killing fixes the crash point; if the hold is never reached, the
    // helper's output is printed.
    ASSERT_TRUE(wininet.waitUntilHeld()) << client.readAll().toStdString();
    client.kill();
    ASSERT_TRUE(client.waitForFinished());
    // Clearing the hold lets this process's recovery make the same calls without blocking.
    wininet.setHold({});
    // Every crash point, including those during restore, must leave the backup behind, since
    // recovery depends on it.
    ASSERT_TRUE(backupExists());

    runTask(WindowsSystemProxy::recoverInterruptedSession());
    EXPECT_EQ(wininet.allConnections(), kUsersConnections);
    EXPECT_FALSE(backupExists());
}

// The restore points leave some connections already back and others still on the client, which
// recovery must sort out field by field.
INSTANTIATE_TEST_SUITE_P(
    EachStep, SystemProxyCrash,
    ::testing::Values(CrashCase{"EnableAtTheSecondConnection", "write@" + kPppoe + "=127.0.0.1:17809", false},
                      CrashCase{"EnableAtTheAnnouncement", "announce", false},
                      CrashCase{"RestoreAtTheFirstConnection", "write@=proxy.corp:3128", true},
                      CrashCase{"RestoreAtTheSecondConnection", "write@" + kPppoe + "=10.0.0.1:8080", true}),
    [](const ::testing::TestParamInfo<CrashCase>& param) { return std::string(param.param.label); });

} // namespace
