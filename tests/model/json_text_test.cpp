/*
 * Checks JsonText, the client's JSON writer and reader. Both written forms are compared byte for
 * byte with nlohmann's own dump, which is called with the replace error handler wherever a string
 * holds broken UTF-8. The reader is fed raw byte arrays and judged by its optional result: broken
 * input gives nothing, integers are parsed as strict decimals, and nesting is kept down to
 * kMaxNestingDepth with deeper containers emptied.
 */
#include "model/json.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonWriter, IndentedFormKeepsOrderAndCyrillic)
{
    Json value = Json::object();
    value["zeta"] = "Привет \"мир\"\\\n\x01";
    value["alpha"] = Json::array({1, Json::object(), Json::array()});
    value["empty"] = Json::object();
    EXPECT_EQ(JsonText::indented(value), QByteArray("{\n"
                                                    "  \"zeta\": \"Привет \\\"мир\\\"\\\\\\n\\u0001\",\n"
                                                    "  \"alpha\": [\n"
                                                    "    1,\n"
                                                    "    {},\n"
                                                    "    []\n"
                                                    "  ],\n"
                                                    "  \"empty\": {}\n"
                                                    "}"));
}

TEST(JsonWriter, CompactFormHasNoWhiteSpace)
{
    Json value = Json::object();
    value["b"] = Json::array({"a/b", 2});
    value["a"] = true;
    EXPECT_EQ(JsonText::compact(value), QByteArray(R"({"b":["a/b",2],"a":true})"));
}

TEST(JsonWriter, WritesWhatTheLibraryWrites)
{
    Json value = Json::object();
    value["plain"] = "ascii text / with slash";
    value["Ключ"] = "значение";
    // Nine control and escaped characters and a NUL: ten bytes of an eleven-byte literal.
    value["controls"] = std::string("\x01\x1f\t\r\n\b\f\"\\\0", 10);
    // 0xff is never valid UTF-8 and 0xc3 is a lead byte with nothing after it. A plain dump throws
    // on these, so the expected text comes from dump with the replace handler.
    value["broken utf-8"] = std::string("a\xff\xc3"
                                        "b");
    value["numbers"] = Json::array({-5, 18446744073709551615ull, 0.1, 1e300, -0.0, 3.0});
    value["others"] = Json::array({true, false, nullptr, Json::object(), Json::array()});
    value["nested"] = Json::parse(R"({"a":[{"b":[[],[{}],[1,[2,[3]]]]}],"c":{"d":{"e":{}}}})");
    // An indent of -1 is nlohmann's compact form and 2 its two-space form, matching compact() and
    // indented() in turn.
    for (int indent : {-1, 2}) {
        const std::string expected = value.dump(indent, ' ', false, Json::error_handler_t::replace);
        const QByteArray written = indent < 0 ? JsonText::compact(value) : JsonText::indented(value);
        EXPECT_EQ(written, QByteArray(expected.data(), static_cast<qsizetype>(expected.size()))) << indent;
    }
    EXPECT_EQ(JsonText::indented(Json("top")), QByteArray("\"top\""));
    EXPECT_EQ(JsonText::indented(Json::array()), QByteArray("[]"));
}

TEST(JsonReader, RejectsBrokenInput)
{
    // The cases are empty input, an unclosed object, a raw 0xff inside a string, NUL bytes given
    // an explicit length so the array keeps them, and a trailing comma.
    for (const QByteArray& bad : {QByteArray(), QByteArray("{"), QByteArray("{\"a\": \"\xff\"}"),
                                  QByteArray("\x00\x01\x02", 3), QByteArray("[1,]")})
        EXPECT_FALSE(JsonText::parse(bad).has_value()) << bad.toStdString();
    EXPECT_TRUE(JsonText::parse("{\"a\": 1}").has_value());
}

TEST(JsonReader, IntegerParseIsStrictDecimal)
{
    EXPECT_EQ(JsonText::parseInteger(QStringLiteral("8443")), 8443);
    EXPECT_EQ(JsonText::parseInteger(QStringLiteral("-2")), -2);
    // A lone sign, a fraction, an exponent, a leading blank and hex are all refused. Twenty nines
    // lie beyond the 64-bit range and give nothing rather than a wrapped value.
    for (const char* bad : {"", "-", "8443.0", "1e3", " 1", "0x10", "99999999999999999999"})
        EXPECT_FALSE(JsonText::parseInteger(QString::fromLatin1(bad)).has_value()) << bad;
}

} // namespace

namespace {

// The client's writer must print exactly what nlohmann's own serializer prints for any
// valid document, in both forms.
TEST(JsonWriter, AgreesWithLibrarySerializer)
{
    const char* documents[] = {
        R"({"a": [1, -2, 3.5, 1e300, 18446744073709551615, true, false, null], "b": {"c": {}, "d": [[], [{}]]}})",
        R"(["\u0000\u001f\u007f", "tab\there", "slash/back\\", "quote\"", "Привет, мир 🚀"])",
        R"({"": "", "nested": {"deeper": {"deepest": [1, {"x": "y"}]}}})",
        R"(42)",
        R"("text")",
        R"([])",
        R"({})"};
    for (const char* text : documents) {
        const Json value = Json::parse(text);
        // dump(2) and dump() use the strict handler, so every document here must be valid UTF-8 or
        // the test would throw.
        EXPECT_EQ(JsonText::indented(value), QByteArray::fromStdString(value.dump(2))) << text;
        EXPECT_EQ(JsonText::compact(value), QByteArray::fromStdString(value.dump())) << text;
    }
}

} // namespace

namespace {

TEST(JsonReader, DropsContainersBeyondTheDepthBound)
{
    // The array opens ten levels past the bound, inside an object member so that the sibling
    // "keep" can be checked.
    const int depth = JsonText::kMaxNestingDepth + 10;
    const QByteArray text =
        "{\"keep\": 1, \"deep\": " + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
    const std::optional<Json> value = JsonText::parse(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ((*value)["keep"], 1);
    // The deep array survives down to the bound and loses what lies below it.
    int levels = 0;
    for (const Json* node = &(*value)["deep"]; node->is_array() && !node->empty(); node = &node->front())
        ++levels;
    // The object is level 1, so the deep arrays start at level 2. Arrays through kMaxNestingDepth
    // survive, and the last of them is emptied. That leaves kMaxNestingDepth - 2 non-empty arrays
    // for the loop to count.
    EXPECT_EQ(levels, JsonText::kMaxNestingDepth - 2);
}

TEST(JsonReader, KeepsEverythingUpToTheDepthBound)
{
    const int depth = JsonText::kMaxNestingDepth;
    // Brackets inside strings do not count towards the depth.
    const QByteArray text = QByteArray(depth, '[') + "\"[[[\\\"{{\"" + QByteArray(depth, ']');
    const std::optional<Json> value = JsonText::parse(text);
    ASSERT_TRUE(value.has_value());
    int levels = 0;
    const Json* node = &*value;
    for (; node->is_array(); node = &node->front())
        ++levels;
    // Exactly kMaxNestingDepth arrays and the string survive, so a document at the bound loses
    // nothing.
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(*node, "[[[\"{{");
}

} // namespace

namespace {

// Text that is not well-formed UTF-8 is never written as it is: the writer replaces it
// the way nlohmann does, and well-formed text of every length class passes unchanged.
TEST(JsonWriter, BrokenUtf8IsReplacedWellFormedTextKept)
{
    const std::vector<std::string> texts{"a\xff"
                                         "b",
                                         "\xc3",             // cut short
                                         "\xc0\xaf",         // overlong "/"
                                         "\xed\xa0\x80",     // surrogate
                                         "\xf4\x90\x80\x80", // above U+10FFFF
                                         "\xd0\x9f\xd1\x80", // Пр
                                         "\xe2\x82\xac",     // €
                                         "\xf0\x9f\x9a\x80", // 🚀
                                         "\x7f plain"};
    for (const std::string& text : texts) {
        const Json value(text);
        // compact() must print the same replacement characters nlohmann's replace handler writes
        // for the broken sequences. The well-formed two-, three- and four-byte characters and DEL
        // pass through unchanged.
        const std::string expected = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_EQ(JsonText::compact(value), QByteArray::fromStdString(expected)) << expected;
    }
}

} // namespace
