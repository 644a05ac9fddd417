#pragma once

// Reads settings.json in one pass: every server object of the "profiles" array becomes
// a record as soon as it has been read, so the whole file never exists as one large
// JSON tree of ours. The result is exactly AppSettings::fromJson of the document as
// nlohmann's parser reads it.

#include "model/app_settings.h"

#include <QByteArray>
#include <optional>

namespace SettingsReader {

// Nothing when the bytes are not valid UTF-8 JSON or the top level is not an object.
std::optional<AppSettings> read(const QByteArray& bytes);

} // namespace SettingsReader
