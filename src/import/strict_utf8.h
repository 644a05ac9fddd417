#pragma once

// Strict UTF-8 decoding: malformed input is refused instead of being patched with
// replacement characters. A leading byte-order mark is kept as U+FEFF.

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace StrictUtf8 {

std::optional<QString> decode(QByteArrayView bytes);

} // namespace StrictUtf8
