/*
 * Checks that ConfigBuilder::write turns settings into the indented JSON document of
 * ConfigBuilder::build and puts it at Store::configFile inside the data folder. Each test gets a
 * fresh TempDataDir, builds settings with settingsWithNodes, drives the write coroutine to its end
 * with runTask, and reads the file back. The cases cover a first write, a shorter document
 * replacing a longer one, a refused node count that leaves the earlier file alone, and a plain
 * file standing where the data folder should be.
 */
#include "model/store.h"
#include "platform/errors.h"
#include "run_task.h"
#include "temp_data_dir.h"
#include "xray/config_builder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using TestSupport::runTask;

// Nodes differ only in their server, n0.example.com, n1.example.com and so on, so a count of 3
// gives three distinct nodes. The direct domains mix a non-ASCII name with a plain one.
AppSettings settingsWithNodes(int count)
{
    AppSettings settings{
        .profiles = {},
        .directDomains = {QStringLiteral("Пример.example.com"), QStringLiteral("ok.example.com")}};
    for (int i = 0; i < count; ++i)
        settings.profiles.append(
            VlessProfile{.name = QStringLiteral("Узел"),
                         .server = QStringLiteral("n%1.example.com").arg(i),
                         .uuid = QStringLiteral("id"),
                         .publicKey = QStringLiteral("Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ"),
                         .subscriptionGroupId = QStringLiteral("g")});
    return settings;
}

TEST(ConfigBuilderWrite, WritesTheIndentedDocumentIntoAFreshDataFolder)
{
    TempDataDir data;
    AppSettings settings = settingsWithNodes(2);
    const QString file = runTask(ConfigBuilder::write(settings));
    EXPECT_EQ(file, Store::configFile());
    EXPECT_TRUE(QFileInfo(Store::dir()).isDir());
    const QByteArray bytes = readFileBytes(file);
    // The whole file, byte for byte, is the indented form of the same settings' document:
    // two-space indentation and no final newline.
    EXPECT_EQ(bytes, JsonText::indented(ConfigBuilder::build(settings)));
    EXPECT_TRUE(bytes.startsWith("{\n  \"log\": {\n    \"loglevel\": \"warning\"\n  },"));
    EXPECT_FALSE(bytes.endsWith('\n'));
}

TEST(ConfigBuilderWrite, ReplacesTheWholeFile)
{
    TempDataDir data;
    AppSettings large = settingsWithNodes(40);
    // Forty nodes make a longer file than one node does, so any tail left over from this write
    // would break the byte comparison below.
    runTask(ConfigBuilder::write(large));
    AppSettings small = settingsWithNodes(1);
    const QString file = runTask(ConfigBuilder::write(small));
    EXPECT_EQ(readFileBytes(file), JsonText::indented(ConfigBuilder::build(small)));
}

TEST(ConfigBuilderWrite, TooManyNodesLeaveThePreviousFileUntouched)
{
    TempDataDir data;
    AppSettings accepted = settingsWithNodes(3);
    const QString file = runTask(ConfigBuilder::write(accepted));
    const QByteArray before = readFileBytes(file);

    // Too many nodes is a StateError, raised without touching the files already in the data
    // folder.
    AppSettings refused = settingsWithNodes(5001);
    EXPECT_THROW(runTask(ConfigBuilder::write(refused)), StateError);
    EXPECT_EQ(readFileBytes(file), before);
    // The config file is the only file in the folder, so the refused write left no partial or
    // temporary copy beside it.
    EXPECT_EQ(QDir(Store::dir()).entryList(QDir::Files), QStringList{QStringLiteral("xray-generated.json")});
}

TEST(ConfigBuilderWrite, AFolderInTheWayIsAPlatformError)
{
    TempDataDir data;
    // A plain file takes the name the data folder would be created under, so creating the folder
    // fails.
    writeFileBytes(data.path(QStringLiteral("ZykvornData")), "not a folder");
    AppSettings settings = settingsWithNodes(1);
    EXPECT_THROW(runTask(ConfigBuilder::write(settings)), PlatformError);
}

} // namespace
