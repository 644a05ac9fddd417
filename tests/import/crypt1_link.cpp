#include "crypt1_link.h"

#include "model/json.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace Crypt1Link {

QByteArray buildKey()
{
    // The key comes from a hex string fixed when the tests are built.
    return QByteArray::fromHex(ZYKVORN_CRYPT1_KEY_HEX);
}

QByteArray seal(const QByteArray& plain, const QByteArray& key, const QByteArray& givenNonce)
{
    QByteArray nonce = givenNonce;
    // An empty nonce means 12 fresh random bytes; a given nonce is used as is, which makes the
    // output repeatable for the same input.
    if (nonce.isEmpty()) {
        nonce.resize(12);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), 12) != 1)
            throw std::runtime_error("RAND_bytes failed");
    }
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    // GCM adds no padding, so the 16 spare bytes go unused and the truncate below leaves exactly
    // the plaintext's length.
    QByteArray cipher(plain.size() + 16, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    QByteArray tag(16, Qt::Uninitialized);
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* nonceBytes = reinterpret_cast<const unsigned char*>(nonce.constData());
    // Each step runs only if the one before returned 1, so the first failure skips the rest and
    // leads to the throw.
    const bool sealed =
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, keyBytes, nonceBytes) == 1 &&
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &written,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(cipher.data()) + written,
                            &finalWritten) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) == 1;
    if (!sealed)
        throw std::runtime_error("AES-256-GCM encryption failed");
    cipher.truncate(written + finalWritten);
    // The result is nonce, ciphertext, then tag: a 5-byte plaintext gives 12 + 5 + 16 = 33 bytes.
    return nonce + cipher + tag;
}

QString fromSealed(const QByteArray& sealed)
{
    // Base64url without padding keeps '+', '/' and '=' out of the link; 33 sealed bytes become 44
    // characters.
    return QStringLiteral("yuxo://crypt1/") +
           QString::fromLatin1(
               sealed.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString make(const QByteArray& plain, const QByteArray& key)
{
    return fromSealed(seal(plain, key));
}

QString forUrl(const QString& url, const std::optional<QString>& name)
{
    Json payload = Json::object();
    payload["v"] = 1;
    payload["url"] = JsonText::fromQString(url);
    if (name)
        payload["n"] = JsonText::fromQString(*name);
    return make(JsonText::compact(payload));
}

} // namespace Crypt1Link
