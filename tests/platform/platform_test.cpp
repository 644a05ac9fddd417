/*
 * Checks the platform layer's answers on each system: which environment variables decide the data
 * root, store folder and cache folder, how paths are joined, which helper programs and core names
 * are used, how assets are read from a set root, and which system-proxy facility a Linux machine
 * gets. Many tests rewrite process environment variables, and an EnvGuard puts each one back when
 * the test ends, so later tests see the environment they started with. Windows and other systems
 * get their own bodies under the same test names, chosen by Q_OS_WIN.
 */
#include "model/store.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include "platform/system_proxy_facility.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Restores one environment variable when it goes out of scope; several guards in one declaration
// are undone in reverse order.
class EnvGuard {
public:
    // The value and whether the variable is set are read separately, because an unset variable and
    // one set to an empty string differ, and the destructor must give back whichever it found.
    explicit EnvGuard(const char* name)
        : m_name(name)
        , m_value(qgetenv(name))
        , m_set(qEnvironmentVariableIsSet(name))
    {
    }
    ~EnvGuard()
    {
        // A variable that was unset is unset again rather than left as an empty string.
        if (m_set)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard, as the string literals used
    // here do.
    const char* m_name;
    QByteArray m_value;
    bool m_set;
};

#ifdef Q_OS_WIN
TEST(PlatformDataRoot, TheDataFolderIsUnderAppData)
{
    // As Windows sets it for the user: the roaming application data folder.
    const QString appData = qEnvironmentVariable("APPDATA");
    // The later checks compare against this value, so a machine without APPDATA cannot run this
    // test.
    ASSERT_FALSE(appData.isEmpty());
    EXPECT_EQ(Platform::dataRoot(), appData);
    EXPECT_EQ(Store::dir(), appData + QStringLiteral("\\ZykvornData"));

    // The guard brings the real APPDATA back even if an expectation below fails.
    EnvGuard guard("APPDATA");
    qputenv("APPDATA", "C:\\Users\\someone\\AppData\\Roaming");
    EXPECT_EQ(Store::dir(), QStringLiteral("C:\\Users\\someone\\AppData\\Roaming\\ZykvornData"));

    // Without it, or with a relative path in it, the folder Windows knows; never the
    // folder the client was started from.
    for (const char* unusable : {"", "ZykvornHere"}) {
        // An empty value and a relative one are both rejected; the root then equals the folder
        // Windows reports for the user, which the first check showed is the original APPDATA.
        // cleanPath on both sides keeps separator differences from failing the comparison.
        qputenv("APPDATA", unusable);
        EXPECT_EQ(QDir::cleanPath(Platform::dataRoot()), QDir::cleanPath(appData)) << unusable;
        // A relative APPDATA must never be resolved against the current folder.
        EXPECT_FALSE(Store::dir().startsWith(QDir::toNativeSeparators(QDir::currentPath()) + u'\\'));
    }
}

// The cache lives in local, not roaming, application data, so it must not fall inside the data
// root.
TEST(PlatformCacheFolder, TheUsersLocalApplicationData)
{
    EXPECT_EQ(Platform::cacheFolder(), QDir::toNativeSeparators(QStandardPaths::writableLocation(
                                           QStandardPaths::GenericDataLocation)) +
                                           QStringLiteral("\\Zykvorn"));
    EXPECT_FALSE(Platform::cacheFolder().startsWith(Platform::dataRoot()));
}

// Each join leaves one native separator and skips empty parts: "C:/a/", "b" and "/c" give
// "C:\a\b\c".
TEST(PlatformJoinPath, NativeSeparatorWithoutDoubling)
{
    EXPECT_EQ(Platform::joinPath({QStringLiteral("C:/a/"), QStringLiteral("b"), QStringLiteral("/c")}),
              QStringLiteral("C:\\a\\b\\c"));
    EXPECT_EQ(Platform::joinPath({QStringLiteral("a"), QString(), QStringLiteral("b")}),
              QStringLiteral("a\\b"));
}

// Case is ignored because the case of SystemRoot's value may differ from the path the code builds.
TEST(PlatformPrograms, NamesForThisSystem)
{
    // The system's own curl by its full path, never one found in the current folder.
    EXPECT_EQ(Platform::curlProgram().toLower(),
              QDir::toNativeSeparators(qEnvironmentVariable("SystemRoot") + "/system32/curl.exe").toLower());
    EXPECT_EQ(Platform::curlSystemArguments(), QStringList{"--ssl-revoke-best-effort"});
    EXPECT_EQ(Platform::nullDevice(), QStringLiteral("NUL"));
    EXPECT_EQ(Platform::coreFileName(), QStringLiteral("xray.exe"));
    EXPECT_EQ(Platform::coreAssetFolder(), QStringLiteral("assets/xray/windows"));
    EXPECT_EQ(Platform::systemCoreProgram(), QString()) << "Windows has no core of its own to fall back on";
}
#else
// The order is APPDATA if it holds a full path, then XDG_CONFIG_HOME, then .config under the home
// folder.
TEST(PlatformDataRoot, AppDataWinsThenConfigFolder)
{
    EnvGuard appData("APPDATA"), xdg("XDG_CONFIG_HOME"), home("HOME");
    qputenv("APPDATA", "/tmp/appdata");
    EXPECT_EQ(Platform::dataRoot(), QStringLiteral("/tmp/appdata"));

    qputenv("APPDATA", "");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg");
    EXPECT_EQ(Platform::dataRoot(), QStringLiteral("/tmp/xdg"));
    // A relative APPDATA is passed over even though it is set and not empty.
    qputenv("APPDATA", "relative/appdata");
    EXPECT_EQ(Platform::dataRoot(), QStringLiteral("/tmp/xdg")) << "only a full path counts";

    qunsetenv("APPDATA");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Platform::dataRoot(), QDir::homePath() + QStringLiteral("/.config"));
}

// APPDATA is set here only to show that it does not move the cache; XDG_CACHE_HOME does, with the
// client's folder added below it, and without it the cache falls back to .cache under home.
TEST(PlatformCacheFolder, TheUsersCacheNotTheDataRoot)
{
    EnvGuard appData("APPDATA"), xdg("XDG_CACHE_HOME");
    qputenv("APPDATA", "/tmp/appdata");
    qputenv("XDG_CACHE_HOME", "/tmp/xdg-cache");
    EXPECT_EQ(Platform::cacheFolder(), QStringLiteral("/tmp/xdg-cache/Zykvorn"));

    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(Platform::cacheFolder(), QDir::homePath() + QStringLiteral("/.cache/Zykvorn"));
}

// The same join as on Windows with the native separator, so "/a/", "b" and "/c" give "/a/b/c".
TEST(PlatformJoinPath, NativeSeparatorWithoutDoubling)
{
    const QString sep = QDir::separator();
    EXPECT_EQ(Platform::joinPath({QStringLiteral("/a/"), QStringLiteral("b"), QStringLiteral("/c")}),
              QDir::toNativeSeparators(QStringLiteral("/a/b/c")));
    EXPECT_EQ(Platform::joinPath({QStringLiteral("a"), QString(), QStringLiteral("b")}),
              QStringLiteral("a") + sep + "b");
}

TEST(PlatformPrograms, NamesForThisSystem)
{
    EXPECT_EQ(Platform::curlProgram(), QStringLiteral("curl"));
    EXPECT_EQ(Platform::curlSystemArguments(), QStringList{});
    EXPECT_EQ(Platform::nullDevice(), QStringLiteral("/dev/null"));
    EXPECT_EQ(Platform::coreFileName(), QStringLiteral("xray"));
    EXPECT_EQ(Platform::coreAssetFolder(), QStringLiteral("assets/xray/linux"));
}
#endif

// Asset paths are taken relative to the set root; a missing asset returns false and fills the
// error text.
TEST(Assets, ReadsFromTheConfiguredRoot)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("assets"));
    QFile file(dir.filePath(QStringLiteral("assets/a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    file.close();

    Assets::setRoot(dir.path());
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(Assets::read(QStringLiteral("assets/a.txt"), &bytes, &error));
    EXPECT_EQ(bytes, QByteArray("bytes"));
    EXPECT_FALSE(Assets::read(QStringLiteral("assets/missing"), &bytes, &error));
    EXPECT_FALSE(error.isEmpty());
    // Clearing the root keeps later tests from reading out of a folder that no longer exists.
    Assets::setRoot({});
}

#ifdef Q_OS_WIN
TEST(PlatformSystemProxy, WindowsAlwaysHasItsRegistry)
{
    EXPECT_EQ(Platform::systemProxyFacility(), Platform::SystemProxyFacility::windowsRegistry);
}
#else
// Which system proxy a Linux machine has, from the desktop it names and the tools and
// schema that are installed.
struct FacilityCase {
    const char* label;
    const char* desktop; // XDG_CURRENT_DESKTOP; nullptr: unset
    QStringList tools;   // the programs on the search path
    // Whether the GNOME proxy schema file is placed in the case's XDG data folder.
    bool gnomeSchema;
    // KDE_SESSION_VERSION; nullptr leaves it unset.
    const char* kdeSessionVersion;
    Platform::SystemProxyFacility expected;
    // The KDE writer program the case expects; an empty string skips the writer and reader checks,
    // and the default keeps non-KDE rows short.
    const char* kwriteconfig = "";
};

// The desktop name decides the family, including a colon list such as "ubuntu:GNOME". GNOME-like
// desktops need both gsettings and the schema; KDE needs both config tools and dbus-send, or
// otherwise gets gsettings with the schema; an unset or blank desktop gets none. When versions 5
// and 6 are both present, KDE_SESSION_VERSION picks one, and an unknown version picks 6.
TEST(PlatformSystemProxy, ChosenFromTheDesktopAndItsTools)
{
    using F = Platform::SystemProxyFacility;
    const QStringList kde5{"kwriteconfig5", "kreadconfig5", "dbus-send"};
    const QStringList kde56 = kde5 + QStringList{"kwriteconfig6", "kreadconfig6"};
    const FacilityCase cases[] = {
        {"Gnome", "GNOME", {"gsettings"}, true, nullptr, F::gnomeSettings},
        {"UbuntuGnome", "ubuntu:GNOME", {"gsettings"}, true, nullptr, F::gnomeSettings},
        {"Cinnamon", "X-Cinnamon", {"gsettings"}, true, nullptr, F::gnomeSettings},
        {"Mate", "MATE", {"gsettings"}, true, nullptr, F::gnomeSettings},
        {"Plasma5", "KDE", kde5, false, "5", F::kdeSettings, "kwriteconfig5"},
        {"Plasma6BesideFive", "KDE", kde56, false, "6", F::kdeSettings, "kwriteconfig6"},
        {"Plasma5BesideSix", "KDE", kde56, false, "5", F::kdeSettings, "kwriteconfig5"},
        {"PlasmaVersionUnknown", "KDE", kde56, false, nullptr, F::kdeSettings, "kwriteconfig6"},
        {"PlasmaWithOnlyGsettings", "KDE", {"gsettings"}, true, "5", F::gnomeSettings},
        {"PlasmaWithoutDbusSend", "KDE", {"kwriteconfig5", "kreadconfig5"}, false, "5", F::none},
        {"KdeToolsOnGnome", "GNOME", kde5 + QStringList{"gsettings"}, true, nullptr, F::gnomeSettings},
        {"BareXSession", nullptr, {"gsettings"}, true, nullptr, F::none},
        {"BlankDesktop", "  ", {"gsettings"}, true, nullptr, F::none},
        {"GsettingsWithoutSchema", "GNOME", {"gsettings"}, false, nullptr, F::none},
        {"SchemaWithoutGsettings", "GNOME", {}, true, nullptr, F::none},
    };
    EnvGuard path("PATH"), desktop("XDG_CURRENT_DESKTOP"), dataDirs("XDG_DATA_DIRS"),
        dataHome("XDG_DATA_HOME"), schemaDir("GSETTINGS_SCHEMA_DIR"), version("KDE_SESSION_VERSION");
    // Left unset so that only the case's own folders decide whether the schema is found.
    qunsetenv("GSETTINGS_SCHEMA_DIR");
    for (const FacilityCase& c : cases) {
        // Fresh folders for each case, so no tool or schema from an earlier row carries over.
        QTemporaryDir bin, share, home;
        for (const QString& tool : c.tools) {
            QFile file(bin.filePath(tool));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Empty files made executable by the owner are enough for a search of the path to find
            // them; nothing runs them here.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        if (c.gnomeSchema) {
            QDir(share.path()).mkpath("glib-2.0/schemas");
            QFile schema(share.filePath("glib-2.0/schemas/org.gnome.system.proxy.gschema.xml"));
            ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
        }
        // The path holds only the case's folder, so the machine's real tools do not count.
        qputenv("PATH", bin.path().toUtf8());
        qputenv("XDG_DATA_DIRS", share.path().toUtf8());
        // An empty data home keeps the user's own schemas out of the lookup.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        if (c.desktop)
            qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        else
            qunsetenv("XDG_CURRENT_DESKTOP");
        if (c.kdeSessionVersion)
            qputenv("KDE_SESSION_VERSION", c.kdeSessionVersion);
        else
            qunsetenv("KDE_SESSION_VERSION");

        EXPECT_EQ(Platform::systemProxyFacility(), c.expected) << c.label;
        if (*c.kwriteconfig) {
            EXPECT_EQ(Platform::kwriteconfigProgram(), c.kwriteconfig) << c.label;
            // The reader's name follows from the writer's: kwriteconfig6 gives kreadconfig6.
            EXPECT_EQ(Platform::kreadconfigProgram(), QString(c.kwriteconfig).replace("write", "read"))
                << c.label;
        }
    }

    // Tests choose the facility whatever the machine has.
    Platform::overrideSystemProxyFacility(Platform::SystemProxyFacility::windowsRegistry);
    // Once overridden, the answer no longer depends on the environment, and the proxy's display
    // name follows the chosen facility.
    EXPECT_EQ(Platform::systemProxyFacility(), Platform::SystemProxyFacility::windowsRegistry);
    EXPECT_EQ(Platform::systemProxyName(), QStringLiteral("Системный прокси Windows"));
    // std::nullopt removes the override so detection works again for any later test.
    Platform::overrideSystemProxyFacility(std::nullopt);
}
#endif

} // namespace
