// The Linux desktops' system proxy with the real tools: gsettings on its keyfile backend
// and kwriteconfig5 / kreadconfig5 on kioslaverc, in a temporary configuration folder,
// with a private D-Bus session bus for KDE's re-read signal.

#include "desktop_proxy_sandbox.h"
#include "model/store.h"
#include "platform/errors.h"
#include "run_task.h"
#include "sysproxy/desktop_system_proxy.h"
#include "sysproxy/gnome_system_proxy.h"
#include "sysproxy/gvariant_text.h"
#include "sysproxy/kde_system_proxy.h"
#include "temp_data_dir.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using Platform::SystemProxyFacility;
using TestSupport::runTask;

// Every managed setting as the real tool shows it, by the product's own names.
using Snapshot = std::map<QString, std::optional<QString>>;

// Maps a product setting name to a gsettings location; an empty schema is the top proxy schema, so
// "http.port" means schema "http", key "port".
struct GnomeKey {
    const char* name;
    const char* schema;
    const char* key;
};
const GnomeKey kGnomeKeys[] = {{"mode", "", "mode"},
                               {"autoconfig-url", "", "autoconfig-url"},
                               {"ignore-hosts", "", "ignore-hosts"},
                               {"http.host", "http", "host"},
                               {"http.port", "http", "port"},
                               {"https.host", "https", "host"},
                               {"https.port", "https", "port"},
                               {"socks.host", "socks", "host"},
                               {"socks.port", "socks", "port"}};
// The kioslaverc keys the tests manage; here the product's name for a setting is the key itself.
const char* const kKdeKeys[] = {"ProxyType",  "httpProxy",         "httpsProxy",         "socksProxy",
                                "NoProxyFor", "ReversedException", "Proxy Config Script"};

// One user's settings before the client runs: (name, value) pairs by the product's
// names; for KDE a missing value deletes the key.
struct UserSettings {
    const char* label;
    // Raw text as the tool prints it, such as "'manual'" for gsettings; for KDE a nullopt entry
    // deletes the key.
    std::vector<std::pair<QString, std::optional<QString>>> values;
};

// Lets gtest print a case by its label instead of its bytes.
void PrintTo(const UserSettings& c, std::ostream* out)
{
    *out << c.label;
}

// Each fixture gets its own data folder (where the backup file lives) and a desktop sandbox for
// one facility.
class DesktopProxy : public ::testing::Test {
protected:
    explicit DesktopProxy(SystemProxyFacility facility)
        : sandbox(facility)
    {
    }

    // forPlatform follows the facility the sandbox selected, so the same calls reach GNOME or KDE.
    SystemProxy& proxy() { return SystemProxy::forPlatform(); }
    bool backupExists() const { return QFile::exists(Store::desktopProxyBackupFile()); }
    std::optional<Json> backup() const
    {
        // nullopt when the backup file does not hold valid JSON.
        return JsonText::parse(readFileBytes(Store::desktopProxyBackupFile()));
    }

    TempDataDir data;
    DesktopProxySandbox sandbox;
};

// ---- GNOME -------------------------------------------------------------------------------

class GnomeProxy : public DesktopProxy {
protected:
    GnomeProxy()
        : DesktopProxy(SystemProxyFacility::gnomeSettings)
    {
    }

    // Only names listed in kGnomeKeys are written; every other key keeps its gsettings default.
    void setUser(const UserSettings& user) const
    {
        for (const auto& [name, value] : user.values) {
            for (const GnomeKey& key : kGnomeKeys) {
                if (name == key.name)
                    sandbox.gnomeSet(key.schema, key.key, *value);
            }
        }
    }

    Snapshot snapshot() const
    {
        Snapshot values;
        // Snapshots read all nine keys, including the ones the user left at their defaults, so a
        // restore that drops or adds a value shows up as a difference.
        for (const GnomeKey& key : kGnomeKeys)
            values[key.name] = sandbox.gnomeGet(key.schema, key.key);
        return values;
    }

    QStringList ignoreHosts() const
    {
        // "?" stands for unparsable text, so a broken list fails the comparison instead of
        // matching an empty one.
        return GVariantText::parseStringList(sandbox.gnomeGet({}, "ignore-hosts")).value_or(QStringList{"?"});
    }

    // The user's own list of direct hosts, then the client's that it lacks.
    static QStringList withDirectHosts(QStringList hosts)
    {
        // Keeps the user's order and appends only the missing client hosts, so a host the user
        // already listed is not repeated.
        for (const QString& host : DesktopSystemProxy::kDirectHosts) {
            if (!hosts.contains(host))
                hosts.append(host);
        }
        return hosts;
    }

    // The client's values in gsettings' printed form: HTTP and HTTPS on port 17809, SOCKS on
    // 17808, the ignore list merged as withDirectHosts does it, and autoconfig-url left as the
    // user had it.
    void expectClientSettings(const Snapshot& user) const
    {
        EXPECT_EQ(sandbox.gnomeGet({}, "mode"), "'manual'");
        for (const char* schema : {"http", "https"}) {
            EXPECT_EQ(sandbox.gnomeGet(schema, "host"), "'127.0.0.1'") << schema;
            EXPECT_EQ(sandbox.gnomeGet(schema, "port"), "17809") << schema;
        }
        EXPECT_EQ(sandbox.gnomeGet("socks", "host"), "'127.0.0.1'");
        EXPECT_EQ(sandbox.gnomeGet("socks", "port"), "17808");
        EXPECT_EQ(ignoreHosts(), withDirectHosts(*GVariantText::parseStringList(*user.at("ignore-hosts"))));
        EXPECT_EQ(sandbox.gnomeGet({}, "autoconfig-url"), user.at("autoconfig-url")) << "never touched";
    }
};

class GnomeRoundTrip : public GnomeProxy, public ::testing::WithParamInterface<UserSettings> {};

// Round trip: the client's settings are written, the backup records backend "gnome" and the same
// state enable returned, every key keeps the exact text gsettings printed, and restore brings back
// the snapshot and deletes the backup.
TEST_P(GnomeRoundTrip, EnableThenRestoreGivesBackTheUsersExactValues)
{
    setUser(GetParam());
    const Snapshot before = snapshot();

    const ProxyState saved = runTask(proxy().enable());
    expectClientSettings(before);
    // The backup holds the backend and the values exactly as gsettings printed them.
    const std::optional<Json> document = backup();
    ASSERT_TRUE(document);
    EXPECT_EQ(JsonText::textOf(document->at("backend")), "gnome");
    const std::optional<ProxyState> backedUp = ProxyState::fromJson(document->at("values"));
    ASSERT_TRUE(backedUp);
    EXPECT_EQ(*backedUp, saved);
    for (const GnomeKey& key : kGnomeKeys) {
        ASSERT_TRUE(saved.find(key.name)) << key.name;
        // Comparing the raw text proves quoting survives; "\"o'proxy\"" has to come back
        // double-quoted, not as an equal string in other quotes.
        EXPECT_EQ(saved.find(key.name)->data, before.at(key.name)) << key.name;
    }

    runTask(proxy().restore(saved));
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(backupExists());
}

// Covers untouched defaults, a full manual proxy with a non-ASCII host, an automatic proxy with
// the typed empty list "@as []", and values that need double quotes or escapes.
INSTANTIATE_TEST_SUITE_P(
    Users, GnomeRoundTrip,
    ::testing::Values(UserSettings{"Defaults", {}},
                      UserSettings{"OwnManualProxy",
                                   {{"mode", "'manual'"},
                                    {"http.host", "'proxy.corp'"},
                                    {"http.port", "3128"},
                                    {"https.host", "'proxy.corp'"},
                                    {"https.port", "3129"},
                                    {"socks.host", "'socks.corp'"},
                                    {"socks.port", "1080"},
                                    {"ignore-hosts", "['*.corp', 'localhost', 'пример.рф']"}}},
                      UserSettings{"AutoconfigUrl",
                                   {{"mode", "'auto'"},
                                    {"autoconfig-url", "'http://wpad.corp/proxy.pac'"},
                                    {"ignore-hosts", "@as []"}}},
                      UserSettings{
                          "QuotesAndEscapes",
                          {{"mode", "'none'"},
                           {"http.host", "\"o'proxy\""},
                           {"ignore-hosts", "[\"it's\", 'tab\\there', 'back\\\\slash', '10.0.0.0/8']"}}}),
    [](const ::testing::TestParamInfo<UserSettings>& param) { return std::string(param.param.label); });

// The crash client is killed right after it prints "enabled", so the desktop still shows port
// 17809 and the backup is left behind; recovery must restore the snapshot and remove the backup.
TEST_F(GnomeProxy, CrashBetweenEnableAndRestoreIsRepairedAtTheNextStart)
{
    setUser({"OwnManualProxy", {{"mode", "'manual'"}, {"http.host", "'proxy.corp'"}, {"http.port", "3128"}}});
    const Snapshot before = snapshot();

    QProcess client;
    client.start(qEnvironmentVariable("ZYKVORN_TEST_BIN") + "/sysproxy_crash_client", {"gnome"});
    // The client prints nothing until enable has finished, so the first output marks that point;
    // 30000 ms covers a slow start.
    ASSERT_TRUE(client.waitForReadyRead(30000));
    ASSERT_EQ(client.readAllStandardOutput(), "enabled\n");
    client.kill();
    ASSERT_TRUE(client.waitForFinished());
    EXPECT_EQ(sandbox.gnomeGet("http", "port"), "17809");
    ASSERT_TRUE(backupExists());

    runTask(proxy().recoverInterruptedSession());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(backupExists());
}

TEST_F(GnomeProxy, FailingWriteRestoresWhatWasReadAndReportsTheError)
{
    setUser({"OwnManualProxy", {{"mode", "'manual'"}, {"http.host", "'proxy.corp'"}, {"http.port", "3128"}}});
    const Snapshot before = snapshot();
    // A read-only gsettings folder makes every write fail while reads still work.
    ReadOnlyFolder readOnly(sandbox.gsettingsFolder());
    if (!readOnly.works())
        GTEST_SKIP() << "this machine cannot make a folder read-only for this user";
    try {
        runTask(proxy().enable());
        FAIL() << "enable succeeded";
    } catch (const StateError& error) {
        // The StateError carries a fixed user-facing message rather than the tool's output.
        EXPECT_EQ(error.message(), "Не удалось записать настройку системного proxy.");
    }
    EXPECT_EQ(snapshot(), before);
    // After enable fails, the values it read are written back; nothing had changed, so that
    // rollback succeeds and no backup is left.
    EXPECT_FALSE(backupExists()) << "nothing was changed, so the rollback succeeded";
}

// The first recovery runs while the folder is read-only, so it fails and keeps the backup; after
// the scope closes, the folder is writable again and the second recovery completes.
TEST_F(GnomeProxy, RepairThatFailsAtStartUpIsDoneAtTheNextStart)
{
    setUser({"AutoconfigUrl", {{"mode", "'auto'"}, {"autoconfig-url", "'http://wpad.corp/proxy.pac'"}}});
    const Snapshot before = snapshot();
    runTask(proxy().enable()); // and the client dies without restoring
    {
        ReadOnlyFolder readOnly(sandbox.gsettingsFolder());
        if (!readOnly.works())
            GTEST_SKIP() << "this machine cannot make a folder read-only for this user";
        runTask(proxy().recoverInterruptedSession());
        EXPECT_TRUE(backupExists()) << "kept for the next start";
        // Mode still 'manual' shows the failed recovery changed nothing.
        EXPECT_EQ(sandbox.gnomeGet({}, "mode"), "'manual'");
    }
    runTask(proxy().recoverInterruptedSession());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(backupExists());
}

// After a crash the user edits the HTTP host; recovery sees that the desktop no longer points at
// the client, keeps the user's edit and drops the backup.
TEST_F(GnomeProxy, ProxyChangedByTheUserSinceIsLeftAloneAtStartUp)
{
    runTask(proxy().enable()); // and the client dies without restoring
    sandbox.gnomeSet("http", "host", "'other.corp'");
    const Snapshot changed = snapshot();
    runTask(proxy().recoverInterruptedSession());
    EXPECT_EQ(snapshot(), changed);
    EXPECT_FALSE(backupExists());
}

TEST_F(GnomeProxy, DamagedBackupIsRemovedAndTheDesktopLeftAlone)
{
    runTask(proxy().enable());
    const Snapshot client = snapshot();
    // Four damaged backups: truncated JSON, no backend, another desktop's backend, and values that
    // are an array. Each must be deleted while the client's settings stay.
    for (const QByteArray& damaged :
         {QByteArray(R"({"backend":"gnome","values":{"mode":{"type":"s","da)"),
          QByteArray(R"({"values":{}})"), QByteArray(R"({"backend":"windows","values":{}})"),
          QByteArray(R"({"backend":"gnome","values":[1]})")}) {
        writeFileBytes(Store::desktopProxyBackupFile(), damaged);
        runTask(proxy().recoverInterruptedSession());
        EXPECT_FALSE(backupExists()) << damaged.toStdString();
        EXPECT_EQ(snapshot(), client) << damaged.toStdString();
    }
}

// ---- KDE ---------------------------------------------------------------------------------

class KdeProxy : public DesktopProxy {
protected:
    KdeProxy()
        : DesktopProxy(SystemProxyFacility::kdeSettings)
    {
        // KDE's re-read notice needs the private session bus; EXPECT instead of ASSERT lets the
        // fixture still be built when it fails.
        EXPECT_TRUE(sandbox.startSessionBus());
    }

    void setUser(const UserSettings& user) const
    {
        // kdeWrite gets the optional as it is, so a missing value deletes the key instead of
        // writing an empty one.
        for (const auto& [name, value] : user.values)
            sandbox.kdeWrite(name, value);
    }

    Snapshot snapshot() const
    {
        Snapshot values;
        for (const char* key : kKdeKeys)
            values[key] = sandbox.kdeRead(key);
        return values;
    }

    void expectClientSettings(const Snapshot& user) const
    {
        EXPECT_EQ(sandbox.kdeRead("ProxyType"), "1");
        EXPECT_EQ(sandbox.kdeRead("httpProxy"), "http://127.0.0.1 17809");
        EXPECT_EQ(sandbox.kdeRead("httpsProxy"), "http://127.0.0.1 17809");
        EXPECT_EQ(sandbox.kdeRead("socksProxy"), "socks://127.0.0.1 17808");
        EXPECT_EQ(sandbox.kdeRead("ReversedException"), "false");
        // A missing NoProxyFor counts as empty, and SkipEmptyParts turns "" into an empty list.
        // With NothingSet the expected value is just kDirectHosts joined with commas.
        QStringList direct = user.at("NoProxyFor").value_or(QString()).split(u',', Qt::SkipEmptyParts);
        for (const QString& host : DesktopSystemProxy::kDirectHosts) {
            if (!direct.contains(host))
                direct.append(host);
        }
        EXPECT_EQ(sandbox.kdeRead("NoProxyFor"), direct.join(u','));
        EXPECT_EQ(sandbox.kdeRead("Proxy Config Script"), user.at("Proxy Config Script")) << "never touched";
    }
};

class KdeRoundTrip : public KdeProxy, public ::testing::WithParamInterface<UserSettings> {};

// KDE round trip as for GNOME, and KIO must be told once per change: one notice after enable, two
// after restore.
TEST_P(KdeRoundTrip, EnableThenRestoreGivesBackTheUsersExactValuesAndTellsKio)
{
    setUser(GetParam());
    const Snapshot before = snapshot();

    const ProxyState saved = runTask(proxy().enable());
    expectClientSettings(before);
    EXPECT_EQ(sandbox.kioNoticesSeen(), 1);
    const std::optional<Json> document = backup();
    ASSERT_TRUE(document);
    EXPECT_EQ(JsonText::textOf(document->at("backend")), "kde");
    EXPECT_EQ(ProxyState::fromJson(document->at("values")), saved);
    for (const char* key : kKdeKeys) {
        const ProxyValue* value = saved.find(key);
        // A key missing from the file must also be missing from the saved state, not saved as an
        // empty string.
        EXPECT_EQ(value ? std::optional<QString>(value->data) : std::nullopt, before.at(key)) << key;
    }

    runTask(proxy().restore(saved));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(sandbox.kioNoticesSeen(), 2);
    EXPECT_FALSE(backupExists());
}

// Adds a reversed list, where only listed hosts use the proxy, and values that are set but empty;
// those must come back as empty, not deleted.
INSTANTIATE_TEST_SUITE_P(
    Users, KdeRoundTrip,
    ::testing::Values(
        UserSettings{"NothingSet", {}},
        UserSettings{"OwnManualProxy",
                     {{"ProxyType", "1"},
                      {"httpProxy", "http://proxy.corp 3128"},
                      {"httpsProxy", "http://proxy.corp 3128"},
                      {"socksProxy", "socks://socks.corp 1080"},
                      {"NoProxyFor", "*.corp,localhost,пример.рф"}}},
        UserSettings{"AutoconfigUrl",
                     {{"ProxyType", "2"}, {"Proxy Config Script", "http://wpad.corp/proxy.pac"}}},
        UserSettings{"ProxyOnlyForListedHosts",
                     {{"ProxyType", "1"},
                      {"httpProxy", "http://proxy.corp 3128"},
                      {"NoProxyFor", "-only.this.corp"},
                      {"ReversedException", "true"}}},
        UserSettings{"EmptyValues", {{"ProxyType", "0"}, {"httpProxy", ""}, {"NoProxyFor", ""}}}),
    [](const ::testing::TestParamInfo<UserSettings>& param) { return std::string(param.param.label); });

TEST_F(KdeProxy, CrashBetweenEnableAndRestoreIsRepairedAtTheNextStart)
{
    setUser({"OwnManualProxy", {{"ProxyType", "1"}, {"httpProxy", "http://proxy.corp 3128"}}});
    const Snapshot before = snapshot();

    QProcess client;
    client.start(qEnvironmentVariable("ZYKVORN_TEST_BIN") + "/sysproxy_crash_client", {"kde"});
    ASSERT_TRUE(client.waitForReadyRead(30000));
    ASSERT_EQ(client.readAllStandardOutput(), "enabled\n");
    client.kill();
    ASSERT_TRUE(client.waitForFinished());
    EXPECT_EQ(sandbox.kdeRead("httpProxy"), "http://127.0.0.1 17809");
    ASSERT_TRUE(backupExists());

    runTask(proxy().recoverInterruptedSession());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(backupExists());
}

// This test uses its own KdeSystemProxy with a 1500 ms limit instead of forPlatform, so enable
// fails in time. Any AppError with some text is accepted.
TEST_F(KdeProxy, FailingWriteRestoresWhatWasReadAndReportsTheError)
{
    setUser({"OwnManualProxy", {{"ProxyType", "1"}, {"httpProxy", "http://proxy.corp 3128"}}});
    const Snapshot before = snapshot();
    ReadOnlyFolder readOnly(sandbox.kdeFolder());
    if (!readOnly.works())
        GTEST_SKIP() << "this machine cannot make a folder read-only for this user";
    // kwriteconfig waits forever for a lock it cannot take in a read-only folder; a
    // short time limit stands in for the product's own.
    KdeSystemProxy kde(std::chrono::milliseconds(1500));
    try {
        runTask(kde.enable());
        FAIL() << "enable succeeded";
    } catch (const AppError& error) {
        EXPECT_FALSE(error.text().isEmpty());
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(backupExists()) << "nothing was changed, so the rollback succeeded";
}

// As for GNOME: an httpProxy edited after the crash is kept, and the backup still goes.
TEST_F(KdeProxy, ProxyChangedByTheUserSinceIsLeftAloneAtStartUp)
{
    runTask(proxy().enable()); // and the client dies without restoring
    sandbox.kdeWrite("httpProxy", "http://other.corp 8080");
    const Snapshot changed = snapshot();
    runTask(proxy().recoverInterruptedSession());
    EXPECT_EQ(snapshot(), changed);
    EXPECT_FALSE(backupExists());
}

// The writes succeed but no bus answers, so telling KIO fails. Enable puts the values back, and
// since that rollback cannot notify KIO either, the backup stays for the next start.
TEST_F(KdeProxy, WithoutASessionBusSwitchingOnFailsAndPutsEverythingBack)
{
    setUser({"OwnManualProxy", {{"ProxyType", "1"}, {"httpProxy", "http://proxy.corp 3128"}}});
    const Snapshot before = snapshot();
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    try {
        runTask(proxy().enable());
        FAIL() << "enable succeeded";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), "Не удалось обновить состояние системного proxy.");
    }
    // Put back before the snapshot, since the read goes through the same environment.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(backupExists()) << "the rollback could not tell KIO either, so the next start tries again";
}

// A backup written by one desktop is repaired by that desktop's tool, whatever the
// session at the next start: a KDE session that crashed, then a start without a desktop.
TEST_F(KdeProxy, RepairUsesTheDesktopNamedInTheBackup)
{
    setUser({"OwnManualProxy", {{"ProxyType", "1"}, {"httpProxy", "http://proxy.corp 3128"}}});
    const Snapshot before = snapshot();
    runTask(proxy().enable());
    // Recovery goes through the proxy for facility none, yet the values come back because the
    // backup names KDE.
    runTask(SystemProxy::forFacility(SystemProxyFacility::none).recoverInterruptedSession());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(backupExists());
}

} // namespace
