#include "platform/atomic_file.h"

#include "platform/errors.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QThread>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace AtomicFile {

namespace {

QString located(const QString& reason, const QString& path)
{
    return reason + QStringLiteral(": ") + QDir::toNativeSeparators(path);
}

// Why writing the file failed, judged from where it was to go, since the file API's own
// error is a translation of the system's in English: a folder in the file's place, a
// read-only disk, a full one, a folder the user may not write into; else that text.
QString writeFailureReason(const QString& path, qint64 size, const QString& systemText)
{
    const QFileInfo target(path);
    if (target.isDir())
        return QStringLiteral("на месте файла находится папка");
    const QStorageInfo volume(target.absolutePath());
    if (volume.isValid() && volume.isReadOnly())
        return QStringLiteral("диск доступен только для чтения");
    if (volume.isValid() && volume.bytesAvailable() < size + 4096)
        return QStringLiteral("на диске нет места");
    if (!QFileInfo(target.absolutePath()).isWritable())
        return QStringLiteral("нет доступа к папке");
    return systemText;
}

// Writes the bytes through to the disk, so that the rename never makes a file whose
// content is still in flight the current one.
bool syncToDisk(QFile& file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Opens a new temporary file beside the target, created with the user's permissions
// only, so that no other user can open it even for the moment before it is renamed.
void openTemporary(const QString& target, QFile& file)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        file.setFileName(
            target + QLatin1StringView(temporaryMarker) +
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
#ifdef Q_OS_WIN
        const bool opened = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#else
        const bool opened = file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
        if (opened)
            return;
        if (!QFileInfo::exists(file.fileName()))
            break; // not a clash of names: the folder refuses the file
    }
    throw PlatformError(located(writeFailureReason(target, 0, file.errorString()), target));
}

// Whether the replace of the target was refused because another program has it open.
// Windows says so as a sharing violation, or as a denied access to a file and folder that
// the user may otherwise write.
bool heldByAnotherProgram(const std::error_code& error, const QString& target)
{
#ifdef Q_OS_WIN
    const int code = error.value();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
        return true;
    const QFileInfo file(target);
    return (code == ERROR_ACCESS_DENIED || error == std::errc::permission_denied) && file.isFile() &&
           file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
#else
    // Elsewhere an open file never keeps it from being replaced.
    Q_UNUSED(error);
    Q_UNUSED(target);
    return false;
#endif
}

} // namespace

bool isTemporaryName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^.+") +
                                            QRegularExpression::escape(QLatin1StringView(temporaryMarker)) +
                                            QStringLiteral("[0-9a-f]{8}$"));
    return pattern.match(fileName).hasMatch();
}

void write(const QString& path, const QByteArray& bytes, bool executable)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!Platform::makePrivateFolder(folder))
        throw PlatformError(QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(folder));

    QFile file;
    openTemporary(path, file);
    const auto abandon = [&file, &path, &bytes](const QString& systemText) {
        file.close();
        file.remove();
        throw PlatformError(located(writeFailureReason(path, bytes.size(), systemText), path));
    };
    if (file.write(bytes) != bytes.size())
        abandon(file.errorString());
    if (executable) {
        QFileDevice::Permissions permissions =
            file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser;
#ifdef Q_OS_WIN
        permissions |= QFileDevice::ExeGroup | QFileDevice::ExeOther;
#endif
        if (!file.setPermissions(permissions))
            abandon(file.errorString());
    }
    if (!syncToDisk(file))
        abandon(file.errorString());
    file.close();

    // Replaces the target in one step on every system; on failure the old file stays.
    // On Windows a scanner, an indexer or an editor may hold the target open for a moment,
    // which refuses the replace: it is tried again for a short while before it fails.
    const std::filesystem::path from(file.fileName().toStdU16String());
    const std::filesystem::path to(path.toStdU16String());
    std::error_code error;
    const QDeadlineTimer deadline(kBusyRetryTime);
    for (;;) {
        std::filesystem::rename(from, to, error);
        if (!error || !heldByAnotherProgram(error, path) || deadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    if (error) {
        file.remove();
        const QString reason =
            heldByAnotherProgram(error, path)
                ? QStringLiteral("файл занят другой программой (антивирус, индексатор или "
                                 "редактор); закрой её и повтори")
                : writeFailureReason(path, bytes.size(), QString::fromLocal8Bit(error.message()));
        throw PlatformError(located(reason, path));
    }
}

QString readFailureReason(const QString& path, const QString& systemText)
{
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("на месте файла находится папка");
    if (file.exists() && !file.isReadable())
        return QStringLiteral("нет доступа к файлу");
    return systemText;
}

void sweepLeftovers(const QString& folder, std::chrono::seconds minimumAge)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minimumAge.count());
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (isTemporaryName(entry.fileName()) && entry.lastModified().toUTC() <= before)
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace AtomicFile
