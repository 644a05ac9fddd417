#include "platform/assets.h"
#include "platform/platform.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class EnvGuard {
public:
    explicit EnvGuard(const char* name)
        : m_name(name)
        , m_value(qgetenv(name))
        , m_set(qEnvironmentVariableIsSet(name))
    {
    }
    ~EnvGuard()
    {
        if (m_set)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_value;
    bool m_set;
};

TEST(PlatformDataRoot, AppDataWinsThenConfigFolder)
{
    EnvGuard appData("APPDATA"), xdg("XDG_CONFIG_HOME"), home("HOME");
    qputenv("APPDATA", "/tmp/appdata");
    EXPECT_EQ(Platform::dataRoot(), QStringLiteral("/tmp/appdata"));

    qputenv("APPDATA", "");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg");
    EXPECT_EQ(Platform::dataRoot(), QStringLiteral("/tmp/xdg"));

    qunsetenv("APPDATA");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Platform::dataRoot(), QDir::homePath() + QStringLiteral("/.config"));
}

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
    EXPECT_EQ(Platform::nullDevice(), QStringLiteral("/dev/null"));
    EXPECT_EQ(Platform::coreFileName(), QStringLiteral("xray"));
    EXPECT_EQ(Platform::regProgram(), QStringLiteral("reg.exe"));
    EXPECT_EQ(Platform::powershellProgram(), QStringLiteral("powershell.exe"));
}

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
    Assets::setRoot({});
}

} // namespace
