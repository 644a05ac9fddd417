#include "import/yuxo_crypt1.h"

#include "import/import_messages.h"
#include "import/lenient_base64.h"
#include "import/strict_utf8.h"
#include "model/json_reader.h"
#include "platform/errors.h"

#include <array>
#include <memory>
#include <openssl/evp.h>

#ifndef ZYKVORN_CRYPT1_KEY_HEX
#error "ZYKVORN_CRYPT1_KEY_HEX is set by the build (the ZYKVORN_CRYPT1_KEY cache variable)"
#endif

namespace YuxoCrypt1 {

namespace {

// Gives the value of one hex digit, in either letter case.
constexpr int hexDigit(char c)
{
    return (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}

// Each of the 32 bytes comes from two digits, high digit first; for example "1f" gives 1 * 16 + 15
// = 31. The array size of 65 counts the terminating NUL, so the macro must hold exactly 64 digits.
constexpr std::array<unsigned char, 32> keyFromHex(const char (&hex)[65])
{
    std::array<unsigned char, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(hexDigit(hex[2 * i]) * 16 + hexDigit(hex[2 * i + 1]));
    return key;
}

// Built at compile time from the build's macro; the #error above stops any build that does not
// define it.
constexpr std::array<unsigned char, 32> key = keyFromHex(ZYKVORN_CRYPT1_KEY_HEX);

// How deep the payload is built. It is a small flat object: the bound only keeps deeper
// content off the stack.
constexpr int maxPayloadDepth = 64;

// The deleter lets the unique_ptr in decrypt free the OpenSSL context on every path out of the
// function, including a throw.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// AES-256-GCM with a 12-byte nonce, a 16-byte tag and no associated data.
QByteArray decrypt(const QByteArray& sealed)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The sealed bytes are the nonce, the cipher text and the tag, in that order. open has already
    // made sure at least one byte of cipher text remains; for example, 40 sealed bytes give 40 -
    // 12 - 16 = 12 bytes of cipher text.
    const int cipherLength = static_cast<int>(sealed.size() - nonceLength - tagLength);
    const unsigned char* nonce = bytes;
    const unsigned char* cipherText = bytes + nonceLength;
    // The last 16 bytes are the expected tag, which is handed to OpenSSL before the final call.
    QByteArray tag = sealed.right(tagLength);

    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context)
        throw PlatformError(QStringLiteral("Не удалось подготовить шифр AES-256-GCM."));
    QByteArray plain(cipherLength, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // The steps run in order and stop at the first failure. The cipher is chosen first, then the
    // nonce length is set before the key and nonce are given. The whole cipher text goes through
    // one update, the expected tag is set, and the final call fails when the tag does not match.
    const bool opened =
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written, cipherText,
                          cipherLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagLength, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written,
                            &finalWritten) == 1;
    // Every failure, whether in setup or in the tag check, is reported as a failed authentication,
    // and the partly written plain text is dropped with the throw.
    if (!opened) {
        throw PlatformError(QStringLiteral(
            "Проверка подлинности AES-256-GCM не пройдена: неверный ключ или изменённая ссылка."));
    }
    // GCM is a stream mode, so the final call adds no bytes, and the length normally equals the
    // cipher text length.
    plain.truncate(written + finalWritten);
    return plain;
}

} // namespace

YuxoCrypt1Payload open(QStringView text)
{
    if (!text.startsWith(u"yuxo://crypt1/"))
        throw FormatError(ImportMessages::crypt1Prefix());

    // "/" carries no data inside the payload.
    QString payloadText = text.sliced(prefixLength).toString();
    // Slashes are removed wherever they stand, so a payload broken up by slashes still decodes as
    // one piece.
    payloadText.remove(u'/');
    const std::optional<QByteArray> sealed = LenientBase64::decode(payloadText, false);
    if (!sealed)
        throw FormatError(QStringLiteral("Полезная нагрузка crypt1 не является корректным Base64."));
    // The smallest payload accepted is 29 bytes: 12 of nonce, 1 of cipher text and 16 of tag. A
    // larger payload is refused here, before any decryption.
    if (sealed->size() < nonceLength + 1 + tagLength || sealed->size() > maxPayloadBytes)
        throw FormatError(ImportMessages::crypt1Size());

    const QByteArray plain = decrypt(*sealed);
    // The UTF-8 check runs on the plain bytes, and the same bytes then go to the JSON reader.
    const std::optional<QString> plainText = StrictUtf8::decode(plain);
    if (!plainText)
        throw FormatError(QStringLiteral("Расшифрованные данные crypt1 не являются корректным UTF-8."));
    const std::optional<JsonReader::Document> document =
        JsonReader::parse(plain, {.maxDepth = maxPayloadDepth, .beyond = JsonReader::Beyond::Mark});
    if (!document)
        throw FormatError(QStringLiteral("Расшифрованные данные crypt1 не являются корректным JSON."));
    const Json& root = document->root;
    if (!root.is_object())
        throw PlatformError(QStringLiteral("Данные crypt1 не являются JSON-объектом."));

    const auto version = root.find("v");
    const auto url = root.find("url");
    // "v" must be a number that compares equal to 1, and "url" must be a non-empty string.
    // Anything else, such as "v": "1" or an empty url, is a FormatError.
    const bool valid = version != root.end() && version->is_number() && *version == Json(1) &&
                       url != root.end() && url->is_string() && !url->get_ref<const std::string&>().empty();
    if (!valid)
        throw FormatError(ImportMessages::crypt1Data());

    YuxoCrypt1Payload payload;
    payload.url = JsonText::textOf(*url);
    const auto name = root.find("n");
    // A missing or null "n" leaves the name unset. Any other value that is not a string is a
    // PlatformError, unlike the FormatError for a bad "v" or "url".
    if (name != root.end() && !name->is_null()) {
        if (!name->is_string())
            throw PlatformError(QStringLiteral("Имя в данных crypt1 должно быть строкой."));
        payload.name = JsonText::textOf(*name);
    }
    return payload;
}

} // namespace YuxoCrypt1
