#include "model/store.h"

#include "model/settings_reader.h"
#include "platform/atomic_file.h"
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

AppSettings loadNow()
{
    QFile file(settingsFile());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return AppSettings{};
    return SettingsReader::read(file.readAll()).value_or(AppSettings{});
}

QCoro::Task<AppSettings> load()
{
    co_return loadNow();
}

void saveNow(const AppSettings& settings)
{
    AtomicFile::write(settingsFile(), settings.toIndentedJson());
}

QCoro::Task<> save(const AppSettings& settings)
{
    saveNow(settings);
    co_return;
}

} // namespace Store
