#pragma once

// Writes a whole file so that readers see either the old content or the new one,
// never a part: a temporary file beside the target, flushed, then renamed over it.
// The files hold server keys, so on systems with POSIX permissions the file, its
// temporary file and every folder made for it are the user's only (0600 and 0700).

#include <QByteArray>
#include <QString>
#include <chrono>

namespace AtomicFile {

// The temporary file of a write is the target's name, this marker and eight
// hexadecimal digits; only a write that was cut off leaves one behind.
inline constexpr char temporaryMarker[] = ".zykvorn-tmp-";

// How long a replace refused because another program holds the target open is tried
// again before the write fails.
inline constexpr std::chrono::milliseconds kBusyRetryTime{1500};

// Creates missing parent folders. Throws PlatformError whose message says why in the
// user's words where the cause is plain (no access, no space left, a folder where the
// file belongs, a read-only disk), else in the system's text, followed by the path. An
// executable file gets its execute bit before the rename, so it is never seen without.
void write(const QString& path, const QByteArray& bytes, bool executable = false);

// Why an existing file cannot be opened for reading, in the user's words where the cause
// is plain, else the system's text.
QString readFailureReason(const QString& path, const QString& systemText);

// Whether a file name is that of a write's temporary file.
bool isTemporaryName(const QString& fileName);

// Deletes the temporary files that interrupted writes left in the folder (not below
// it). A file younger than minimumAge is left alone: it may belong to a write that
// another running copy of the client has under way. Errors are ignored.
void sweepLeftovers(const QString& folder, std::chrono::seconds minimumAge);

} // namespace AtomicFile
