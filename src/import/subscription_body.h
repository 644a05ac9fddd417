#pragma once

// The text of a subscription, pasted or downloaded, into distinct server records: a
// JSON body (Xray configurations, objects with links), a list of links, or either of
// them wrapped in Base64.

#include "import/subscription_import_result.h"

#include <QString>
#include <QStringView>

namespace SubscriptionBody {

// The largest subscription text, counted in UTF-8 bytes.
inline constexpr qint64 maxTextBytes = 10485760;
// The most distinct servers one import may hold.
inline constexpr qsizetype maxProfiles = 5000;
// How deep a JSON body is built (the outermost container has depth 1); content below
// ends the walk where the walk meets it.
inline constexpr int maxJsonDepth = 64;

// Throws FormatError with the import's messages when nothing usable is found.
SubscriptionImportResult import(QStringView text, const QString& sourceLabel);

// The length of the text encoded as UTF-8, without encoding it.
qint64 utf8Length(QStringView text);

} // namespace SubscriptionBody
