#pragma once

// The Base64 reader of subscription bodies and crypt1 links. It takes the standard and
// the URL-safe alphabet alike ("+" or "-" for 62, "/" or "_" for 63), percent-escaped
// characters of either alphabet, and a text whose trailing "=" are missing.

#include <QByteArray>
#include <QStringView>
#include <optional>

namespace LenientBase64 {

// Nothing when the text is not Base64. With skipWhiteSpace every white-space character
// is left out first, as if the text had been written without line breaks.
std::optional<QByteArray> decode(QStringView text, bool skipWhiteSpace);

} // namespace LenientBase64
