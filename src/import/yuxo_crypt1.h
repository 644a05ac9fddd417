#pragma once

// yuxo://crypt1/ links: a subscription address and an optional display name, sealed
// with AES-256-GCM under the key that this build of the client holds.

#include <QString>
#include <QStringView>
#include <optional>

// What a crypt1 link carries.
struct YuxoCrypt1Payload {
    std::optional<QString> name;
    QString url;
};

namespace YuxoCrypt1 {

inline constexpr qsizetype prefixLength = 14; // "yuxo://crypt1/"
inline constexpr qsizetype nonceLength = 12;
inline constexpr qsizetype tagLength = 16;
inline constexpr qsizetype maxPayloadBytes = 10485760;

// Opens a link. A malformed link or payload is a FormatError; a tag that does not
// verify, and a payload of the wrong JSON type, are PlatformErrors.
YuxoCrypt1Payload open(QStringView text);

} // namespace YuxoCrypt1
