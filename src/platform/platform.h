#pragma once

// The one place that knows which operating system the client runs on. Everything
// else asks here for folders, program names and the null device.

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace Platform {

// Windows, where the client brings its own core and its users live; elsewhere it also
// uses a core the system provides.
bool onWindows();

// Where the per-user data folder lives: APPDATA when it holds a full path; otherwise the
// roaming application data folder that Windows names, and the per-user configuration
// folder elsewhere. Never the current folder.
QString dataRoot();

// The client's own per-user cache folder ("Zykvorn"), not created here: under the local
// application data folder on Windows, since a cache is made again at will and must not
// roam with the user's profile; under XDG_CACHE_HOME, else ~/.cache, elsewhere. Empty
// when the system names no such folder. APPDATA does not move it.
QString cacheFolder();

// Joins path pieces with the native separator, without doubling separators.
QString joinPath(const QStringList& pieces);

// Creates the folder with any missing parents; an existing folder is no error. On
// systems with POSIX permissions every folder made here is the user's only (0700),
// since the data folder holds server keys; existing folders keep their permissions.
bool makePrivateFolder(const QString& folder);

// Whether the file or folder belongs to the user this process runs as (always true on
// Windows, where a user's temporary folder is their own).
bool ownedByUser(const QFileInfo& entry);

// The curl program: on Windows the system's own, by its full path in the system folder,
// so that a curl.exe in the current folder or early on the search path is never run;
// elsewhere as found on the search path. A test may name another.
QString curlProgram();
void overrideCurlProgram(const QString& program);

// What curl needs on this system before the request's own arguments: Windows' curl
// checks certificate revocation through Schannel and fails where the lists cannot be
// reached, which must not fail a tunnel that works.
QStringList curlSystemArguments();

// The device that swallows curl's response body.
QString nullDevice();

// The file name of the Xray core ("xray.exe" on Windows).
QString coreFileName();

// The asset folder that holds the core and its two data files.
QString coreAssetFolder();

// A core the system provides: "xray" on the search path, else in /usr/local/bin, where
// Xray's own installer puts it. Empty on Windows, where the client brings its own, and
// when there is none.
QString systemCoreProgram();

// Where a system-wide Xray keeps geoip.dat and geosite.dat, in the order they are tried
// (none on Windows).
QStringList systemCoreDataFolders();

// Whether the process with this id runs, and runs this very program: a process id alone
// may have been given to another program since it was noted.
bool processRunsProgram(qint64 processId, const QString& program);

// Ends the process at once, as a kill does.
void killProcess(qint64 processId);

} // namespace Platform
