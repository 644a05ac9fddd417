#include "platform/errors.h"
#include "platform/login_start.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The Run key: on Windows the current user's real key (a value of the test's own, removed
// at the end); elsewhere the same code over a file, the registry's stand-in.
class RunKeyLoginStartTest : public ::testing::Test {
protected:
    RunKeyLoginStartTest()
#ifdef Q_OS_WIN
        : m_key(RunKeyLoginStart::currentUserRunKey)
        , m_valueName(QStringLiteral("Zykvorn-test-") + QString::number(QCoreApplication::applicationPid()))
#else
        : m_key(QDir(m_folder.path()).filePath(QStringLiteral("Run.ini")))
        , m_valueName(RunKeyLoginStart::defaultValueName)
#endif
    {
    }

    ~RunKeyLoginStartTest() override
    {
        QSettings(m_key, QSettings::NativeFormat).remove(m_valueName);
    }

    QString storedValue() const
    {
        return QSettings(m_key, QSettings::NativeFormat).value(m_valueName).toString();
    }

    QTemporaryDir m_folder;
    QString m_key;
    QString m_valueName;
};

TEST_F(RunKeyLoginStartTest, TheValueStartsThisProgramHiddenAndReadsWhatIsThere)
{
    const QString program = QCoreApplication::applicationFilePath();
    RunKeyLoginStart start(m_key, m_valueName, program);
    EXPECT_FALSE(start.enabled());

    start.setEnabled(true);
    EXPECT_TRUE(start.enabled());
    EXPECT_EQ(storedValue(), u'"' + QDir::toNativeSeparators(program) + QStringLiteral("\" --hidden"));

    // Removed by hand: off.
    QSettings(m_key, QSettings::NativeFormat).remove(m_valueName);
    EXPECT_FALSE(start.enabled());

    // An entry of a copy of the client elsewhere does not start this one.
    QSettings(m_key, QSettings::NativeFormat)
        .setValue(m_valueName, RunKeyLoginStart::commandLine(QStringLiteral("C:\\Old Place\\zykvorn.exe")));
    EXPECT_FALSE(start.enabled());
    start.setEnabled(true);
    EXPECT_TRUE(start.enabled());

    start.setEnabled(false);
    EXPECT_FALSE(start.enabled());
    EXPECT_TRUE(storedValue().isEmpty());
    EXPECT_FALSE(QSettings(m_key, QSettings::NativeFormat).contains(m_valueName));
}

class XdgLoginStartTest : public ::testing::Test {
protected:
    QTemporaryDir m_config;
    QString folder() const { return QDir(m_config.path()).filePath(QStringLiteral("autostart")); }
};

TEST_F(XdgLoginStartTest, TheEntryStartsThisProgramHiddenAndReadsWhatIsThere)
{
    const QString program = QStringLiteral("/opt/zykvorn/zykvorn");
    XdgLoginStart start(folder(), program);
    EXPECT_FALSE(start.enabled());

    start.setEnabled(true);
    EXPECT_EQ(start.entryFile(), QDir(folder()).filePath(QStringLiteral("zykvorn.desktop")));
    const QByteArray entry = readAll(start.entryFile());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nType=Application\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/zykvorn/zykvorn\" --hidden\n")) << entry.constData();
    EXPECT_TRUE(start.enabled());

    // What the desktops' autostart settings write to turn an entry off.
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        writeAll(start.entryFile(), entry + off + '\n');
        EXPECT_FALSE(start.enabled()) << off;
    }
    // The same Exec in another group is not the entry's.
    writeAll(start.entryFile(), "[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=" +
                                    XdgLoginStart::execValue(program).toUtf8() + '\n');
    EXPECT_FALSE(start.enabled());
    // Another copy of the client.
    EXPECT_FALSE(XdgLoginStart(folder(), QStringLiteral("/elsewhere/zykvorn")).enabled());

    start.setEnabled(true);
    ASSERT_TRUE(start.enabled());
    // Removed by hand: off; turning off what is not there is no failure.
    ASSERT_TRUE(QFile::remove(start.entryFile()));
    EXPECT_FALSE(start.enabled());
    start.setEnabled(false);
    start.setEnabled(true);
    start.setEnabled(false);
    EXPECT_FALSE(QFile::exists(start.entryFile()));
    EXPECT_FALSE(start.enabled());
}

// No character of the path splits the command, expands or becomes a field code.
TEST(XdgLoginStartExec, QuotesAndEscapesThePath)
{
    const struct {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/home/me/Мои программы/zykvorn", R"("/home/me/Мои программы/zykvorn" --hidden)"},
        {R"(/a "b"/zykvorn)", R"("/a \\"b\\"/zykvorn" --hidden)"},
        {"/a/$HOME/`id`/zykvorn", R"("/a/\\$HOME/\\`id\\`/zykvorn" --hidden)"},
        {R"(/a\b/zykvorn)", R"("/a\\\\b/zykvorn" --hidden)"},
        {"/a/100%u/zykvorn", R"("/a/100%%u/zykvorn" --hidden)"},
        {"/a;b|c&d/zykvorn", R"("/a;b|c&d/zykvorn" --hidden)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgLoginStart::execValue(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec))
            << c.program;
    EXPECT_THROW(XdgLoginStart::execValue(QStringLiteral("/a\nb/zykvorn")), PlatformError);
}

} // namespace
