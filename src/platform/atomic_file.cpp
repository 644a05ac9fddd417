#include "platform/atomic_file.h"

#include "platform/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace AtomicFile {

void write(const QString& path, const QByteArray& bytes, bool executable)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw PlatformError(QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(folder));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformError(file.errorString() + QStringLiteral(": ") + QDir::toNativeSeparators(path));
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw PlatformError(reason + QStringLiteral(": ") + QDir::toNativeSeparators(path));
    }
    if (executable) {
        const QFileDevice::Permissions exec =
            QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        if (!file.setPermissions(file.permissions() | exec)) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throw PlatformError(reason + QStringLiteral(": ") + QDir::toNativeSeparators(path));
        }
    }
    // commit() flushes, syncs and renames; on failure the old file stays as it was.
    if (!file.commit())
        throw PlatformError(file.errorString() + QStringLiteral(": ") + QDir::toNativeSeparators(path));
}

} // namespace AtomicFile
