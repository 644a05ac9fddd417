// What the store's files look like on a POSIX system: the user's only, and whole when a
// save runs out of space part-way (on a small tmpfs of its own, which needs the right to
// mount).

#include "model/store.h"
#include "platform/errors.h"
#include "run_task.h"
#include "sample_nodes.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace {

// A save creates the data folder as 0700 and settings.json as 0600. The copy kept when a damaged
// file is loaded is 0600 too.
TEST(StoreSave, DataFolderSettingsAndADamagedCopyAreTheUsersOnly)
{
    TempDataDir data;
    AppSettings settings;
    settings.profiles = {TestSupport::node(1, QStringLiteral("grp"))};
    TestSupport::runTask(Store::save(settings));
    EXPECT_EQ(modeOf(Store::dir()), 0700u);
    EXPECT_EQ(modeOf(Store::settingsFile()), 0600u);

    writeFileBytes(Store::settingsFile(), "{ damaged");
    TestSupport::runTask(Store::load());
    EXPECT_EQ(modeOf(Store::settingsFile() + QStringLiteral(".damaged")), 0600u);
}

// Mounts a 64 KiB tmpfs over a temporary folder for the object's lifetime. Mounting needs
// privilege, so a failure is only recorded and the test can skip. The destructor unmounts only
// what it mounted, and it runs before m_dir's destructor removes the folder. Copying is deleted so
// that a single owner unmounts.
class SmallDisk {
public:
    SmallDisk()
    {
        const QByteArray target = m_dir.path().toLocal8Bit();
        // The first argument only labels the mount; size=64k caps the file system at 64 KiB.
        m_mounted = ::mount("zykvorn-test", target.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount(m_dir.path().toLocal8Bit().constData());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

TEST(StoreSave, FailedWriteLeavesOldFileWhole)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "this machine does not allow mounting a small file system";
    TempDataDir data;
    // Set after TempDataDir so the store's folder lands on the small disk.
    qputenv("APPDATA", disk.path().toUtf8());

    AppSettings small;
    small.profiles = {TestSupport::node(1, QStringLiteral("grp"))};
    TestSupport::runTask(Store::save(small));
    const QByteArray before = readFileBytes(Store::settingsFile());
    ASSERT_FALSE(before.isEmpty());

    AppSettings big = small;
    // The single-node file fits. The 401 nodes are meant to outgrow the 64 KiB disk, so this save
    // fails part-way with PlatformError.
    for (int i = 0; i < 400; ++i)
        big.profiles.append(TestSupport::node(i, QStringLiteral("grp")));
    EXPECT_THROW(TestSupport::runTask(Store::save(big)), PlatformError);

    // The old file must be byte-identical afterwards, and no partial or temporary file may remain
    // beside it.
    EXPECT_EQ(readFileBytes(Store::settingsFile()), before);
    EXPECT_EQ(QDir(Store::dir()).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});
}

} // namespace
