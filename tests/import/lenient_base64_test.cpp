// The Base64 reader shared by subscription bodies and crypt1 links.

#include "import/lenient_base64.h"

#include <gtest/gtest.h>

namespace {

// One row: the input text, the expected bytes as lowercase hex, and whether white space between
// characters is skipped.
struct Base64Case {
    const char* text;
    const char* bytesHex; // nullptr: refused
    bool skipWhiteSpace = false;
};

// Parameterized so that each row reports as its own test case.
class LenientBase64Reading : public ::testing::TestWithParam<Base64Case> {};

TEST_P(LenientBase64Reading, Decodes)
{
    const Base64Case& c = GetParam();
    // An empty optional means the text was refused; an engaged empty array is the valid decoding
    // of "".
    const auto bytes = LenientBase64::decode(QString::fromUtf8(c.text), c.skipWhiteSpace);
    // A null bytesHex means the row expects refusal, so only the absence of a value is checked.
    if (!c.bytesHex) {
        EXPECT_FALSE(bytes.has_value()) << c.text;
        return;
    }
    ASSERT_TRUE(bytes.has_value()) << c.text;
    EXPECT_EQ(bytes->toHex(), QByteArray(c.bytesHex)) << c.text;
}

// "QQ" is 010000 010000, which gives the byte 01000001 = 0x41 with four spare zero bits, so
// padding may be full, partial or absent. "QQ%41" unescapes to "QQA", and its extra 000000 yields
// a second byte 0x00. A lone "Q" carries only 6 bits and "QUJDR" leaves one character over, so
// both are refused. Surplus or mid-text padding, bad or truncated escapes, an escaped space and
// non-ASCII letters are refused too.
INSTANTIATE_TEST_SUITE_P(
    Table, LenientBase64Reading,
    ::testing::Values(
        Base64Case{"", ""}, Base64Case{"QQ==", "41"}, Base64Case{"QQ", "41"}, Base64Case{"QQ=", "41"},
        Base64Case{"QUI=", "4142"}, Base64Case{"QUI", "4142"}, Base64Case{"QUJD", "414243"},
        // 62 and 63 in both alphabets, mixed in one text.
        Base64Case{"+/-_", "fbffbf"}, Base64Case{"-_+/", "fbffbf"},
        // Percent escapes of alphabet characters and padding.
        Base64Case{"QQ%3D%3D", "41"}, Base64Case{"%2B%2f%2D%5F", "fbffbf"},
        Base64Case{"Q UJ\nD\r\n", "414243", true}, Base64Case{"QU\u00a0JD\t", "414243", true},
        Base64Case{"QU%20JD", nullptr, true}, Base64Case{"Q UJD", nullptr}, Base64Case{"Q", nullptr},
        Base64Case{"QUJDR", nullptr}, Base64Case{"QQ===", nullptr}, Base64Case{"QUI==", nullptr},
        Base64Case{"====", nullptr}, Base64Case{"QQ==QQ==", nullptr}, Base64Case{"QQ=a", nullptr},
        Base64Case{"QU*D", nullptr}, Base64Case{"QQ%3", nullptr}, Base64Case{"QQ%zz", nullptr},
        Base64Case{"QQ%41", "4100"}, Base64Case{"QQ%7B", nullptr}, Base64Case{"ЖЖЖЖ", nullptr}));

} // namespace
