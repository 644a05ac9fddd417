// Whole-file writes on a real file system: a write replaces the file in one step, and the
// sweep takes what an interrupted write left.

#include "platform/atomic_file.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writing longer and then shorter content shows that the file is replaced whole. An overwrite in
// place would leave the tail of the longer text after "short". The listing, hidden files included,
// shows no temporary file left behind.
TEST(AtomicFile, AWriteReplacesTheFileAndLeavesNothingBeside)
{
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("settings.json"));
    AtomicFile::write(file, "old");
    AtomicFile::write(file, "new, and longer than the old");
    EXPECT_EQ(readFileBytes(file), QByteArray("new, and longer than the old"));
    AtomicFile::write(file, "short");
    EXPECT_EQ(readFileBytes(file), QByteArray("short"));
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("settings.json")});
}

// Dates a file back by an hour.
void makeOld(const QString& path)
{
    // An hour back puts each file far past the 60-second age the first sweep requires.
    ASSERT_TRUE(dateBack(path, 3600)) << path.toStdString();
}

// Both leftovers are named like a write's temporary file: a base, a dot, the marker and eight hex
// digits. The kept names differ by an empty base, upper-case digits, seven or nine digits, or a
// place in a subfolder. A folder with such a name is kept too, because only files of the folder
// itself are swept.
TEST(AtomicFileLeftovers, SweepTakesOnlyOldTemporaryFilesOfTheFolder)
{
    using namespace std::chrono_literals;
    QTemporaryDir root;
    const QStringList leftovers{QStringLiteral("settings.json.zykvorn-tmp-0123abcd"),
                                QStringLiteral(".hidden.zykvorn-tmp-ffffffff")};
    const QStringList others{QStringLiteral("settings.json"),
                             QStringLiteral("settings.json.backup"),
                             QStringLiteral("settings.json.AbCdEf"),
                             QStringLiteral(".zykvorn-tmp-0123abcd"),
                             QStringLiteral("a.zykvorn-tmp-0123ABCD"),
                             QStringLiteral("a.zykvorn-tmp-0123abc"),
                             QStringLiteral("a.zykvorn-tmp-0123abcde"),
                             QStringLiteral("inner/settings.json.zykvorn-tmp-0123abcd")};
    for (const QString& name : leftovers + others) {
        writeFileBytes(root.filePath(name), "leftover");
        makeOld(root.filePath(name));
    }
    QDir(root.path()).mkdir(QStringLiteral("folder.zykvorn-tmp-0123abcd"));
    // This file has the current time, so it stands for a write still under way.
    writeFileBytes(root.filePath(QStringLiteral("fresh.zykvorn-tmp-0123abcd")), "a write under way");

    // The second argument is the minimum age; files younger than 60 seconds are left alone.
    AtomicFile::sweepLeftovers(root.path(), 60s);
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFileInfo::exists(root.filePath(name))) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(root.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("folder.zykvorn-tmp-0123abcd"))));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("fresh.zykvorn-tmp-0123abcd"))));

    // With an age of zero every matching file is old enough, so the fresh one goes as well.
    AtomicFile::sweepLeftovers(root.path(), 0s);
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("fresh.zykvorn-tmp-0123abcd"))));
}

} // namespace
