#pragma once

// The per-user data folder, the names of the files in it, and the load and save of
// settings.json.

#include "model/app_settings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

// What a load found.
struct LoadedSettings {
    AppSettings settings;
    // settings.json was there but held no settings, so the defaults are used; before
    // that its bytes were kept as settings.json.damaged, unless keeping them failed
    // for the reason in copyFailure.
    bool damaged = false;
    QString copyFailure;
    // settings.json is there but could not be read (another user's file, say): the
    // defaults are used, and the file must not be written over in this run, as it may
    // hold everything the user has. readFailure says why, in the user's words.
    bool unreadable = false;
    QString readFailure;
};

namespace Store {

// The data folder, "ZykvornData" under the platform's data root. Not created here.
QString dir();
QString settingsFile();
QString configFile();
QString proxyBackupFile();
// Where the bytes of a damaged settings.json are kept; the newest replaces an older one.
QString damagedSettingsFile();
// The Linux desktops' counterpart of proxy-backup.json: which desktop's settings were
// changed, and the user's values as they were read.
QString desktopProxyBackupFile();

// Never fails: a missing, unreadable or damaged file yields the defaults and is left
// untouched on disk. A damaged one is copied beside it first, so that the next save,
// which replaces it, cannot lose what the user had.
QCoro::Task<LoadedSettings> loadDetailed();
LoadedSettings loadDetailedNow();
QCoro::Task<AppSettings> load();
AppSettings loadNow();

// Replaces settings.json atomically; throws PlatformError. The write has no suspension
// point, so saves started one after another are written in that order and the later
// content wins.
// The settings are read before the task first suspends, so the caller need not keep
// them alive.
QCoro::Task<> save(const AppSettings& settings);
void saveNow(const AppSettings& settings);

// Deletes what interrupted writes left in the data folder, when older than minimumAge.
void sweepLeftovers(std::chrono::seconds minimumAge);

} // namespace Store
