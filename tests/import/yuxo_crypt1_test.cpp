// Opening yuxo://crypt1/ links: the Base64 rules, the size bounds, the cipher and the
// payload rules, through the profile's private decryption.

#include "crypt1_link.h"
#include "import/import_messages.h"
#include "platform/errors.h"
#include "qstring_stream.h"

#include <gtest/gtest.h>

namespace {

using Access = VlessProfileCrypt1Access;

// The subscription address sealed into most links below; a successful decrypt must hand it back
// unchanged as the payload's url.
const QString address = QStringLiteral("https://sub.example/s?token=T");

// Expects the decryption to fail with exactly this kind and message.
template <typename Kind> void expectFailure(const QString& link, const QString& message = {})
{
    // Any normal return from decrypt fails the test. The wanted Kind is tried before
    // std::exception, so a Kind derived from it still lands in the first handler; an empty message
    // checks only the kind, not the text.
    try {
        Access::decrypt(link);
        ADD_FAILURE() << "opened " << link;
    } catch (const Kind& error) {
        if (!message.isEmpty()) {
            EXPECT_EQ(error.message(), message) << link;
        }
    } catch (const std::exception& other) {
        ADD_FAILURE() << "wrong kind of failure: " << errorText(other);
    }
}

// Non-format failures: the cipher's and the type errors.
void expectPlatformFailure(const QString& link)
{
    // A FormatError counts as a wrong outcome and is reported with its message; only a
    // PlatformError passes. An exception of neither type leaves the helper and fails the test
    // through gtest's own handling.
    try {
        Access::decrypt(link);
        ADD_FAILURE() << "opened " << link;
    } catch (const FormatError& error) {
        ADD_FAILURE() << "a format error: " << error.message();
    } catch (const PlatformError&) {
    }
}

TEST(YuxoCrypt1, OpensNameAndAddress)
{
    // A name given to forUrl comes back as a set optional, and without one it stays unset.
    const YuxoCrypt1Payload payload = Access::decrypt(Crypt1Link::forUrl(address, QStringLiteral("Группа")));
    EXPECT_EQ(payload.url, address);
    EXPECT_EQ(payload.name, QStringLiteral("Группа"));

    const YuxoCrypt1Payload unnamed = Access::decrypt(Crypt1Link::forUrl(address));
    EXPECT_EQ(unnamed.url, address);
    EXPECT_FALSE(unnamed.name.has_value());

    // An explicit null name reads like an absent one, and neither the unknown member "z" nor the
    // version written as 1.0 stops the payload from opening.
    const YuxoCrypt1Payload nullName =
        Access::decrypt(Crypt1Link::make(R"({"n":null,"v":1.0,"url":"x","z":[1]})"));
    EXPECT_EQ(nullName.url, QStringLiteral("x"));
    EXPECT_FALSE(nullName.name.has_value());
}

// A sealed payload whose URL-safe Base64 holds both "-" and "_".
QByteArray sealedWithBothSpecials()
{
    // Each seal call must yield new bytes for the retries to help. The loop looks for a sealing
    // whose URL-safe link holds both "-" and "_" and whose length is not a multiple of 3, so its
    // Base64 ends in padding; for 40 bytes, 40 % 3 = 1 gives "==".
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QByteArray sealed = Crypt1Link::seal(R"({"v":1,"url":"u","n":"N"})");
        const QString link = Crypt1Link::fromSealed(sealed);
        if (link.contains(u'-') && link.contains(u'_') && sealed.size() % 3 != 0)
            return sealed;
    }
    throw std::runtime_error("no suitable nonce");
}

TEST(YuxoCrypt1, Base64VariantsOpenTheSame)
{
    const QByteArray sealed = sealedWithBothSpecials();
    const QString link = Crypt1Link::fromSealed(sealed);
    const QString prefix = QStringLiteral("yuxo://crypt1/");
    QString withSlashes = link;
    // Slashes go in every 7 characters counting back from the end and never directly after the
    // prefix, so they fall only inside the payload and must be dropped as separators.
    for (qsizetype at = withSlashes.size() - 1; at > prefix.size(); at -= 7)
        withSlashes.insert(at, u'/');
    QString plusForMinus = link;
    plusForMinus.replace(u'-', u'+');
    QString escaped = link;
    // "%5F" is the percent escape of "_", so escapes must be undone before the Base64 is read.
    escaped.replace(QStringLiteral("_"), QStringLiteral("%5F"));
    const QString padded =
        prefix + QString::fromLatin1(sealed.toBase64(QByteArray::Base64UrlEncoding)); // with its "="
    ASSERT_TRUE(padded.endsWith(u'='));

    // Every variant, including a link with one trailing "/", must open to the same url and name.
    for (const QString& variant : {link, withSlashes, plusForMinus, escaped, padded, link + u'/'}) {
        const YuxoCrypt1Payload payload = Access::decrypt(variant);
        EXPECT_EQ(payload.url, QStringLiteral("u")) << variant;
        EXPECT_EQ(payload.name, QStringLiteral("N")) << variant;
    }

    // The standard alphabet's "/" is removed with the separators: the payload no longer opens.
    const QString standard = prefix + QString::fromLatin1(sealed.toBase64());
    // Guards the premise: without a "/" in the standard form, the failure below would say nothing
    // about the separator rule.
    ASSERT_TRUE(standard.contains(u'/'));
    EXPECT_ANY_THROW(Access::decrypt(standard));
}

TEST(YuxoCrypt1, SizeBounds)
{
    // 28 bytes and an empty payload are both refused by the size rule, with the same message,
    // before the cipher is reached.
    expectFailure<FormatError>(Crypt1Link::fromSealed(QByteArray(28, 'x')), ImportMessages::crypt1Size());
    expectFailure<FormatError>(QStringLiteral("yuxo://crypt1/"), ImportMessages::crypt1Size());
    // 29 bytes (one byte of cipher text) reach the cipher, which refuses them.
    expectPlatformFailure(Crypt1Link::fromSealed(QByteArray(29, 'x')));
    // 10485761 is one byte over 10485760, the largest sealed size that is accepted.
    expectFailure<FormatError>(Crypt1Link::fromSealed(QByteArray(10485761, 'x')),
                               ImportMessages::crypt1Size());
    // The largest payload is still opened.
    const QByteArray big = R"({"v":1,"url":"u","pad":")" + QByteArray(10485760 - 28 - 26, 'p') + R"("})";
    // The JSON around the padding takes 26 bytes, 24 before the pad and 2 for the closing quote
    // and brace, so with the 28 bytes that sealing adds the total is exactly 10485760.
    ASSERT_EQ(big.size() + 28, 10485760);
    EXPECT_EQ(Access::decrypt(Crypt1Link::make(big)).url, QStringLiteral("u"));
}

TEST(YuxoCrypt1, AnyAlteredByteFailsAuthentication)
{
    const QByteArray sealed = Crypt1Link::seal(R"({"v":1,"url":"https://a.example/s"})");
    // Flipping the low bit of each sealed byte in turn must make every altered link fail in the
    // cipher, never as a format error.
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        QByteArray altered = sealed;
        altered[i] = static_cast<char>(altered[i] ^ 0x01);
        expectPlatformFailure(Crypt1Link::fromSealed(altered));
    }
    // A link made with a different 32-byte value as make's second argument is refused by the
    // cipher in the same way.
    expectPlatformFailure(Crypt1Link::make(R"({"v":1,"url":"u"})", QByteArray(32, '\x01')));
}

TEST(YuxoCrypt1, PrefixMustBeExact)
{
    const QString good = Crypt1Link::forUrl(address);
    QString crypt2 = good;
    crypt2.replace(QStringLiteral("crypt1"), QStringLiteral("crypt2"));
    QString capitals = good;
    capitals.replace(QStringLiteral("yuxo"), QStringLiteral("YUXO"));
    // Only the exact lowercase prefix with its slash passes: another crypt number, capitals, the
    // prefix without its slash and the empty string all fail with the prefix message.
    for (const QString& text : {crypt2, capitals, QStringLiteral("yuxo://crypt1"), QString()})
        expectFailure<FormatError>(text, ImportMessages::crypt1Prefix());
}

TEST(YuxoCrypt1, PayloadThatIsNotBase64IsAFormatError)
{
    // Each text passes the prefix but not Base64 decoding: a character outside the alphabet, one
    // character too short to hold a byte, an inner space, and a percent escape with non-hex
    // digits.
    for (const char* text :
         {"yuxo://crypt1/abc*def", "yuxo://crypt1/A", "yuxo://crypt1/AAAA AAAA", "yuxo://crypt1/%zz"})
        expectFailure<FormatError>(QString::fromUtf8(text));
}

TEST(YuxoCrypt1, PlaintextWithANulAfterTheObjectIsNotJson)
{
    // What follows a NUL is trailing text like any other, not the end of the plaintext.
    const char plain[] = R"({"v":1,"url":"u"})"
                         "\0junk";
    // sizeof plain counts the literal's closing NUL, 23 bytes in all, so minus 1 keeps the object,
    // the inner NUL and "junk" (22 bytes) and minus 5 keeps only the object and the NUL (18
    // bytes); both must fail.
    expectFailure<FormatError>(Crypt1Link::make(QByteArray(plain, sizeof plain - 1)));
    expectFailure<FormatError>(Crypt1Link::make(QByteArray(plain, sizeof plain - 5)));
}

// The outcome one plaintext must have: Format is a FormatError with any message, Data a
// FormatError with the crypt1Data message, and Type a PlatformError.
struct PayloadCase {
    const char* plain;
    enum { Format, Data, Type } kind;
};

class YuxoCrypt1Payloads : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(YuxoCrypt1Payloads, AreRefused)
{
    const QString link = Crypt1Link::make(GetParam().plain);
    switch (GetParam().kind) {
    case PayloadCase::Format:
        expectFailure<FormatError>(link);
        break;
    case PayloadCase::Data:
        expectFailure<FormatError>(link, ImportMessages::crypt1Data());
        break;
    case PayloadCase::Type:
        expectPlatformFailure(link);
        break;
    }
}

// Bytes that are not UTF-8, text that is not JSON and an object followed by more text are format
// errors; a top level that is not an object, or a name that is neither text nor null, is a type
// error; a wrong or textual version and a missing, empty or non-text url are data errors.
INSTANTIATE_TEST_SUITE_P(Table, YuxoCrypt1Payloads,
                         ::testing::Values(PayloadCase{"\xff\xfe{}", PayloadCase::Format},
                                           PayloadCase{"not json", PayloadCase::Format},
                                           PayloadCase{R"({"v":1,"url":"u"} x)", PayloadCase::Format},
                                           PayloadCase{R"([{"v":1,"url":"u"}])", PayloadCase::Type},
                                           PayloadCase{R"("text")", PayloadCase::Type},
                                           PayloadCase{R"({"v":1,"url":"u","n":5})", PayloadCase::Type},
                                           PayloadCase{R"({"v":1,"url":"u","n":{"a":1}})", PayloadCase::Type},
                                           PayloadCase{R"({"v":2,"url":"u"})", PayloadCase::Data},
                                           PayloadCase{R"({"v":"1","url":"u"})", PayloadCase::Data},
                                           PayloadCase{R"({"url":"u"})", PayloadCase::Data},
                                           PayloadCase{R"({"v":1,"url":""})", PayloadCase::Data},
                                           PayloadCase{R"({"v":1,"url":5})", PayloadCase::Data},
                                           PayloadCase{R"({"v":1})", PayloadCase::Data},
                                           // "n" is checked only once "v" and "url" are right.
                                           PayloadCase{R"({"v":2,"url":"u","n":5})", PayloadCase::Data}));

} // namespace
