#pragma once

// Writes a whole file so that readers see either the old content or the new one,
// never a part: a temporary file beside the target, flushed, then renamed over it.

#include <QByteArray>
#include <QString>

namespace AtomicFile {

// Creates missing parent folders. Throws PlatformError with the system's text. An
// executable file gets its execute bits before the rename, so it is never seen without.
void write(const QString& path, const QByteArray& bytes, bool executable = false);

} // namespace AtomicFile
