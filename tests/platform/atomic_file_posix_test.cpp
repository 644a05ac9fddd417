// Whole-file writes on a POSIX file system: what other local users may see of them.

#include "platform/atomic_file.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The folders data and data/inner do not exist before the write, so the write creates them. Mode
// 0700 lets only the owner list and enter a folder, and 0600 lets only the owner read and write
// the file. The listing includes hidden files, so a temporary copy left beside the file would show
// up.
TEST(AtomicFilePermissions, FoldersItCreatesAndTheFileAreTheUsersOnly)
{
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("data/inner/secret.json"));
    AtomicFile::write(file, "{\"key\": \"value\"}");
    EXPECT_EQ(readFileBytes(file), QByteArray("{\"key\": \"value\"}"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(root.filePath(QStringLiteral("data"))), 0700u);
    EXPECT_EQ(modeOf(root.filePath(QStringLiteral("data/inner"))), 0700u);
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("data/inner"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("secret.json")});
}

// The file starts at 0644, which group and others can read; after the write it is 0600, so
// replacing a file does not carry over its looser permissions.
TEST(AtomicFilePermissions, ReplacedFileThatOthersCouldReadIsNoLongerReadable)
{
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("settings.json"));
    writeFileBytes(file, "old");
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_EQ(modeOf(file), 0644u);
    AtomicFile::write(file, "new");
    EXPECT_EQ(readFileBytes(file), QByteArray("new"));
    EXPECT_EQ(modeOf(file), 0600u);
}

// With the third argument true the file is written as a program: 0700 gives the owner read, write
// and execute, and nothing to group or others.
TEST(AtomicFilePermissions, ProgramIsRunnableByTheUserOnly)
{
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("runtime/xray"));
    AtomicFile::write(file, "#!/bin/sh\nexit 0\n", true);
    EXPECT_EQ(modeOf(file), 0700u);
    EXPECT_TRUE(QFileInfo(file).isExecutable());
}

// The names of the files created in a folder while the call runs.
QStringList namesCreatedDuring(const QString& folder, const std::function<void()>& call)
{
    // The watcher does not block, so the read loop below stops once the queued events are drained
    // instead of waiting for more. IN_CREATE reports only entries created directly in the watched
    // folder. If the watch cannot be set up, the empty list makes the caller's size check fail.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watcher < 0 || inotify_add_watch(watcher, QFile::encodeName(folder).constData(), IN_CREATE) < 0)
        return {};
    // The call runs only after the watch is in place, so every creation it makes is queued.
    call();
    QStringList names;
    // Aligning the buffer to inotify_event lets the events be read in place through the cast
    // pointer.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t count; (count = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        // Events vary in length: a header followed by len bytes of padded name, so the cursor
        // moves by both. A 16-byte header with len 32 moves it 48 bytes.
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The name is null-terminated within len; an event with no name is skipped.
            if (event->len > 0)
                names.append(QFile::decodeName(event->name));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    return names;
}

TEST(AtomicFileLeftovers, WriteGoesThroughATemporaryFileThatTheSweepKnows)
{
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("settings.json"));
    const QStringList created = namesCreatedDuring(root.path(), [&] { AtomicFile::write(file, "{}"); });
    ASSERT_EQ(created.size(), 1);
    EXPECT_TRUE(created.front().startsWith(QStringLiteral("settings.json.")))
        << created.front().toStdString();
    EXPECT_TRUE(AtomicFile::isTemporaryName(created.front())) << created.front().toStdString();
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("settings.json")});
}

} // namespace
