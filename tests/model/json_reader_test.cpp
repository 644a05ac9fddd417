// The one JSON reader: it reads what nlohmann's parser reads, whichever of its two
// parsers decides, and deep nesting never reaches the stack.

#include "model/json_reader.h"

#include <gtest/gtest.h>
#include <string_view>

namespace {

using JsonReader::Keep;

// The marker that stands for content beyond the bound.
bool isCut(const Json& value)
{
    return value.is_binary();
}

// The value is a marker or holds one at any depth.
bool containsCut(const Json& value)
{
    if (value.is_binary())
        return true;
    if (value.is_structured()) {
        for (const Json& element : value) {
            if (containsCut(element))
                return true;
        }
    }
    return false;
}

// The reading of untrusted text: content beyond the bound becomes a marker.
std::optional<JsonReader::Document> parseMarked(QStringView text, int maxDepth = 64,
                                                JsonReader::MemberFilter filter = nullptr)
{
    return JsonReader::parse(text,
                             {.maxDepth = maxDepth, .beyond = JsonReader::Beyond::Mark, .filter = filter});
}

TEST(JsonReader, ReadsLikeTheLibraryBelowTheBound)
{
    const QString text =
        QStringLiteral(R"( {"b":[1,2.5,"ж",null,true,{"c":{}}],"a":-3,"b":{"x":18446744073709551615}} )");
    const auto document = parseMarked(text);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->cut);
    // A repeated member keeps its first place and takes the last value, as the library does.
    EXPECT_EQ(document->root, Json::parse(text.toStdString()));
    EXPECT_EQ(JsonText::compact(document->root), QByteArray(R"({"b":{"x":18446744073709551615},"a":-3})"));
}

TEST(JsonReader, RefusesWhatIsNotOneJsonValue)
{
    for (const char* text : {"", "[1,]", "{\"a\":1} x", "[1e400]", "{'a':1}", "[\"\\ud800\"", "nul"})
        EXPECT_FALSE(parseMarked(QString::fromUtf8(text)).has_value()) << text;
}

TEST(JsonReader, RefusesANulByteWhereverItStands)
{
    // The fallback parser stops at a NUL as if the input ended there; the text after it
    // is trailing text all the same, and no JSON value holds a raw NUL.
    using namespace std::string_view_literals;
    for (const std::string_view text :
         {"{\"a\":1}\0"sv, "{\"a\":1}\0junk"sv, "\xEF\xBB\xBF[1]\0"sv, "[18446744073709551616]\0]"sv,
          "[1,\0 2]"sv, "[\"a\0b\"]"sv, "\0[1]"sv}) {
        const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
        EXPECT_FALSE(JsonReader::Parsed::read(QByteArrayView(bytes)).has_value())
            << bytes.toHex().constData();
        EXPECT_FALSE(parseMarked(QString::fromUtf8(bytes)).has_value()) << bytes.toHex().constData();
    }
    // The same texts without the NUL are read.
    EXPECT_TRUE(JsonReader::Parsed::read(QByteArrayView("[18446744073709551616]")).has_value());
    EXPECT_TRUE(JsonReader::Parsed::read(QByteArrayView("\xEF\xBB\xBF[1]")).has_value());
}

TEST(JsonReader, ReplacesContentBelowTheBoundByAMarker)
{
    const auto document = parseMarked(u"[1,[2,[3,[4]]],5,{\"a\":{},\"b\":{\"c\":{}}}]", 3);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->cut);
    const Json& root = document->root;
    ASSERT_EQ(root.size(), 4u);
    EXPECT_EQ(root[1][0], 2);
    EXPECT_TRUE(isCut(root[1][1][1]));
    EXPECT_EQ(root[2], 5);
    EXPECT_EQ(root[1][1][0], 3); // depth 3 exactly: kept
    EXPECT_EQ(root[3]["a"], Json::object());
    EXPECT_TRUE(isCut(root[3]["b"]["c"]));
    EXPECT_TRUE(containsCut(root));
    EXPECT_FALSE(containsCut(root[3]["a"]));
    EXPECT_FALSE(containsCut(root[2]));
}

TEST(JsonReader, TwoMegabytesOfOpenBracketsNeitherCrashNorParse)
{
    const QString opened(2 * 1024 * 1024, u'[');
    EXPECT_FALSE(parseMarked(opened).has_value());
}

TEST(JsonReader, DeeplyNestedValidDocumentIsCutAtTheBound)
{
    const qsizetype depth = 2 * 1024 * 1024;
    const QString text = QString(depth, u'[') + QString(depth, u']');
    const auto document = parseMarked(text);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->cut);
    const Json* node = &document->root;
    int levels = 0;
    while (node->is_array()) {
        ++levels;
        ASSERT_EQ(node->size(), 1u);
        node = &node->front();
    }
    EXPECT_EQ(levels, 64);
    EXPECT_TRUE(isCut(*node));
}

} // namespace

namespace {

Keep onlyAAndWholeT(std::string_view key)
{
    if (key == "t")
        return Keep::Subtree;
    return key == "a" ? Keep::Member : Keep::Drop;
}

TEST(JsonReader, FilterBuildsOnlyTheMembersAReaderNeeds)
{
    const auto document = parseMarked(u"[{\"a\":{\"a\":1,\"b\":2,\"t\":{\"x\":{\"y\":[3]}}},\"b\":[[[["
                                      u"[[[[[[1]]]]]]]]]],\"a\":{\"a\":5}},7]",
                                      6, onlyAAndWholeT);
    ASSERT_TRUE(document);
    // The dropped member's deep content was never built: nothing was cut.
    EXPECT_FALSE(document->cut);
    EXPECT_EQ(JsonText::compact(document->root), QByteArray(R"([{"a":{"a":5}},7])"));

    const auto whole =
        parseMarked(u"{\"a\":{\"t\":{\"x\":{\"y\":1},\"z\":[2]},\"q\":3}}", 64, onlyAAndWholeT);
    ASSERT_TRUE(whole);
    EXPECT_EQ(JsonText::compact(whole->root), QByteArray(R"({"a":{"t":{"x":{"y":1},"z":[2]}}})"));
    // A dropped member must still be valid JSON.
    EXPECT_FALSE(parseMarked(u"{\"b\":[1,}", 64, onlyAAndWholeT).has_value());
}

} // namespace

namespace {

// simdjson reads most documents and nlohmann's parser the few that simdjson refuses; a
// handler must not be able to tell which did. A member holding an integer beyond 64
// bits makes simdjson refuse the document, so each case is read both ways: as it is,
// and with such a member in the places a reader skips (a dropped member, content
// beyond the bound) or reads.
struct TwoWayCase {
    const char* name;
    const char* document; // an object
    int maxDepth;
    JsonReader::Beyond beyond;
    JsonReader::MemberFilter filter;
};

class JsonReaderBothParsers : public ::testing::TestWithParam<TwoWayCase> {};

std::optional<JsonReader::Document> parseCase(const TwoWayCase& c, const QByteArray& text, int extraDepth = 0)
{
    return JsonReader::parse(text,
                             {.maxDepth = c.maxDepth + extraDepth, .beyond = c.beyond, .filter = c.filter});
}

TEST_P(JsonReaderBothParsers, GiveTheSameDocument)
{
    const TwoWayCase& c = GetParam();
    const QByteArray text(c.document);
    const auto bySimdjson = parseCase(c, text);
    ASSERT_TRUE(bySimdjson);

    // The document one level down, so the bound is one deeper.
    const QByteArray huge = "18446744073709551616";
    const QByteArray beyond(c.maxDepth + 2, '[');
    const QByteArray wrapped = "{\"dropped\": " + huge + ", \"deep\": " + beyond + huge +
                               QByteArray(beyond.size(), ']') + ", \"doc\": " + text + "}";
    const auto byNlohmann = parseCase(c, wrapped, 1);
    ASSERT_TRUE(byNlohmann);
    ASSERT_TRUE(byNlohmann->root.contains("doc"));
    EXPECT_EQ(JsonText::compact(byNlohmann->root["doc"]), JsonText::compact(bySimdjson->root));

    // The same text behind a byte-order mark, which nlohmann skips and simdjson does not.
    const auto afterMark = parseCase(c, "\xEF\xBB\xBF" + text);
    ASSERT_TRUE(afterMark);
    EXPECT_EQ(JsonText::compact(afterMark->root), JsonText::compact(bySimdjson->root));
    EXPECT_EQ(afterMark->cut, bySimdjson->cut);
}

Keep withoutDropped(std::string_view key)
{
    if (key == "tcp")
        return Keep::Subtree;
    return key == "dropped" || key == "skip" ? Keep::Drop : Keep::Member;
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonReaderBothParsers,
    ::testing::Values(
        TwoWayCase{"Scalars",
                   R"({"a": [null, true, false, -0, 0, -5, 18446744073709551615, -9223372036854775808,
                       0.1, -0.0, 1E2, 5e-324, "", "ж\u0000\t\"\\\/ \ud83d\ude00"]})",
                   64, JsonReader::Beyond::Mark, nullptr},
        TwoWayCase{"RepeatedMembers", R"({"a": 1, "b": {"x": [1]}, "a": {"y": 2}, "b": 3})", 64,
                   JsonReader::Beyond::Mark, nullptr},
        TwoWayCase{"MarkedBeyondTheBound", R"({"a": [[[1, [2]]], {"b": {"c": {}}}], "d": 4})", 5,
                   JsonReader::Beyond::Mark, nullptr},
        TwoWayCase{"DroppedBeyondTheBound",
                   R"({"a": [[[1, [2]]], {"b": {"c": {}}}], "a": {"e": [[[]]]}, "d": 4})", 5,
                   JsonReader::Beyond::Drop, nullptr},
        TwoWayCase{"Filtered",
                   R"({"skip": {"a": 1}, "a": {"skip": [1, {"a": 2}], "tcp": {"skip": 1, "b": [{"skip": 2}]}},
                       "b": [{"skip": 3, "c": 4}]})",
                   64, JsonReader::Beyond::Mark, withoutDropped},
        TwoWayCase{"FilteredAndMarked",
                   R"({"a": {"tcp": {"x": {"y": {"z": 1}}}}, "b": [[[[1]]]], "skip": [[[[[1]]]]]})", 4,
                   JsonReader::Beyond::Mark, withoutDropped}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
