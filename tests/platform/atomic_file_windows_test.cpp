// A file another program holds open, as a virus scanner, the search indexer or an editor
// does on Windows: the replace waits a moment for it, and then says what is in the way.

#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace {

// A settings file with old content, opened as such a program would: shared for reading and
// writing, not for deleting or renaming over it.
class AtomicFileHeld : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFileBytes(path, "old");
        held = ::CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                             GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }

    // Only the file itself is left in the folder, no temporary copy beside it.
    QStringList folderFiles() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    HANDLE held = INVALID_HANDLE_VALUE;
};

TEST_F(AtomicFileHeld, AFileReleasedWithinTheRetryTimeIsReplaced)
{
    std::thread release([this] {
        std::this_thread::sleep_for(AtomicFile::kBusyRetryTime / 3);
        ::CloseHandle(held);
    });
    EXPECT_NO_THROW(AtomicFile::write(path, "new"));
    release.join();
    EXPECT_EQ(readFileBytes(path), QByteArray("new"));
    EXPECT_EQ(folderFiles(), QStringList{"settings.json"});
}

TEST_F(AtomicFileHeld, AFileHeldLongerFailsInRussianAndKeepsTheOldContent)
{
    try {
        AtomicFile::write(path, "new");
        ADD_FAILURE() << "the write went through a file held open";
    } catch (const PlatformError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("файл занят другой программой")))
            << error.what();
        EXPECT_TRUE(error.message().endsWith(QDir::toNativeSeparators(path))) << error.what();
    }
    ::CloseHandle(held);
    EXPECT_EQ(readFileBytes(path), QByteArray("old"));
    EXPECT_EQ(folderFiles(), QStringList{"settings.json"});
}

} // namespace
