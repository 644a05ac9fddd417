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

// Opens the file as such a program would: shared for reading and writing, not for deleting
// or renaming over it.
HANDLE holdOpen(const QString& path)
{
    return ::CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                         GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(AtomicFileHeld, AFileReleasedWithinTheRetryTimeIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    writeFileBytes(path, "old");
    const HANDLE held = holdOpen(path);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
        std::this_thread::sleep_for(AtomicFile::kBusyRetryTime / 3);
        ::CloseHandle(held);
    });
    EXPECT_NO_THROW(AtomicFile::write(path, "new"));
    release.join();
    EXPECT_EQ(readFileBytes(path), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
}

TEST(AtomicFileHeld, AFileHeldLongerFailsInRussianAndKeepsTheOldContent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    writeFileBytes(path, "old");
    const HANDLE held = holdOpen(path);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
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
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
}

} // namespace
