#pragma once

// Reads settings.json in one pass: every server object of the "profiles" array becomes
// a record as soon as it has been read, so the whole file never exists as one large
// JSON tree of ours. The result is exactly AppSettings::fromJson of the document as
// nlohmann's parser reads it, but for a NUL byte, which that parser takes for the end of
// the text and this reader for text after the value: no JSON.

#include "model/app_settings.h"

#include <QByteArray>
#include <optional>

namespace SettingsReader {

// Nothing when the bytes are not valid UTF-8 JSON or the top level is not an object.
std::optional<AppSettings> read(const QByteArray& bytes);

} // namespace SettingsReader
