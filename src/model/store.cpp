/*
 * Names the files of the per-user data folder and loads and saves settings.json. Loading goes
 * through one of three outcomes. A missing file gives the defaults with no flags set. A file that
 * cannot be opened is marked unreadable with its reason. Bytes that SettingsReader refuses are
 * marked damaged and are copied to the .damaged file first. The coroutine versions run their
 * synchronous counterparts before returning, with no await.
 */
#include "model/store.h"

#include "model/settings_reader.h"
#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/platform.h"

#include <QFile>

namespace Store {

QString dir()
{
    return Platform::joinPath({Platform::dataRoot(), QStringLiteral("ZykvornData")});
}

QString settingsFile()
{
    return Platform::joinPath({dir(), QStringLiteral("settings.json")});
}

QString configFile()
{
    return Platform::joinPath({dir(), QStringLiteral("xray-generated.json")});
}

QString proxyBackupFile()
{
    return Platform::joinPath({dir(), QStringLiteral("proxy-backup.json")});
}

QString desktopProxyBackupFile()
{
    return Platform::joinPath({dir(), QStringLiteral("desktop-proxy-backup.json")});
}

QString damagedSettingsFile()
{
    return settingsFile() + QStringLiteral(".damaged");
}

LoadedSettings loadDetailedNow()
{
    QFile file(settingsFile());
    if (!file.exists())
        return {};
    LoadedSettings loaded;
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.unreadable = true;
        loaded.readFailure = AtomicFile::readFailureReason(settingsFile(), file.errorString());
        return loaded;
    }
    const QByteArray bytes = file.readAll();
    if (std::optional<AppSettings> settings = SettingsReader::read(bytes)) {
        loaded.settings = std::move(*settings);
        return loaded;
    }
    loaded.damaged = true;
    // A failed copy is recorded rather than thrown, so loading still yields the defaults and
    // leaves settings.json as it was.
    try {
        AtomicFile::write(damagedSettingsFile(), bytes);
    } catch (const AppError& error) {
        loaded.copyFailure = error.message();
    }
    return loaded;
}

QCoro::Task<LoadedSettings> loadDetailed()
{
    co_return loadDetailedNow();
}

AppSettings loadNow()
{
    return loadDetailedNow().settings;
}

QCoro::Task<AppSettings> load()
{
    co_return loadNow();
}

void saveNow(const AppSettings& settings)
{
    // Errors from the atomic write reach the caller; nothing is caught here.
    AtomicFile::write(settingsFile(), settings.toIndentedJson());
}

QCoro::Task<> save(const AppSettings& settings)
{
    saveNow(settings);
    co_return;
}

void sweepLeftovers(std::chrono::seconds minimumAge)
{
    AtomicFile::sweepLeftovers(dir(), minimumAge);
}

} // namespace Store
