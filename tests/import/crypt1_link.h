#pragma once

// Makes yuxo://crypt1/ links for tests, sealed with AES-256-GCM under the same build
// setting as the client's key, and reaches the import's private decryption.

#include "import/vless_profile_import.h"
#include "import/yuxo_crypt1.h"

#include <QByteArray>
#include <QString>

namespace Crypt1Link {

// The client's key, from the same build setting.
QByteArray buildKey();

// Nonce, cipher text and tag of the plaintext (a fresh random nonce unless given).
QByteArray seal(const QByteArray& plain, const QByteArray& key = buildKey(), const QByteArray& nonce = {});

// "yuxo://crypt1/" and the sealed bytes in URL-safe Base64 without "=".
QString fromSealed(const QByteArray& sealed);
QString make(const QByteArray& plain, const QByteArray& key = buildKey());
// A payload object {"v":1,"url":url} and "n" when given.
QString forUrl(const QString& url, const std::optional<QString>& name = std::nullopt);

} // namespace Crypt1Link

// The tests' way to the private decryption of the import.
class VlessProfileCrypt1Access {
public:
    static YuxoCrypt1Payload decrypt(const QString& text);
};
