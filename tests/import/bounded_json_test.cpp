// The JSON reader for untrusted bodies: deep nesting never reaches the stack.

#include "import/bounded_json.h"

#include <gtest/gtest.h>

namespace {

// The text holds a duplicate "b" and 18446744073709551615, the largest 64-bit unsigned value,
// which must come back exact rather than as a double.
TEST(BoundedJson, ReadsLikeTheLibraryBelowTheBound)
{
    const QString text =
        QStringLiteral(R"( {"b":[1,2.5,"ж",null,true,{"c":{}}],"a":-3,"b":{"x":18446744073709551615}} )");
    const auto document = BoundedJson::parse(text);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->cut);
    // A repeated member keeps its first place and takes the last value, as the library does.
    EXPECT_EQ(document->root, Json::parse(text.toStdString()));
    // The compact form shows the duplicate rule: "b" stays first but holds the later object, and
    // the spaces around the text are gone.
    EXPECT_EQ(JsonText::compact(document->root), QByteArray(R"({"b":{"x":18446744073709551615},"a":-3})"));
}

TEST(BoundedJson, RefusesWhatIsNotOneJsonValue)
{
    // In order: empty text, a trailing comma, text after the value, a number too large for a
    // double, single quotes, an unterminated string with a lone surrogate escape, and a cut-off
    // literal.
    for (const char* text : {"", "[1,]", "{\"a\":1} x", "[1e400]", "{'a':1}", "[\"\\ud800\"", "nul"})
        EXPECT_FALSE(BoundedJson::parse(QString::fromUtf8(text)).has_value()) << text;
}

TEST(BoundedJson, ReplacesContentBelowTheBoundByAMarker)
{
    // With a bound of 3, the root array is depth 1, [2,…] depth 2 and [3,[4]] depth 3, so [4]
    // becomes a marker; likewise "c"'s object sits at depth 4 and is cut.
    const auto document = BoundedJson::parse(u"[1,[2,[3,[4]]],5,{\"a\":{},\"b\":{\"c\":{}}}]", 3);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->cut);
    const Json& root = document->root;
    ASSERT_EQ(root.size(), 4u);
    EXPECT_EQ(root[1][0], 2);
    EXPECT_TRUE(BoundedJson::isCut(root[1][1][1]));
    EXPECT_EQ(root[2], 5);
    EXPECT_EQ(root[1][1][0], 3); // depth 3 exactly: kept
    EXPECT_EQ(root[3]["a"], Json::object());
    EXPECT_TRUE(BoundedJson::isCut(root[3]["b"]["c"]));
    EXPECT_TRUE(BoundedJson::containsCut(root));
    EXPECT_FALSE(BoundedJson::containsCut(root[3]["a"]));
    EXPECT_FALSE(BoundedJson::containsCut(root[2]));
}

TEST(BoundedJson, TwoMegabytesOfOpenBracketsNeitherCrashNorParse)
{
    // Brackets that never close are refused without the parser recursing once per bracket.
    const QString opened(2 * 1024 * 1024, u'[');
    EXPECT_FALSE(BoundedJson::parse(opened).has_value());
}

TEST(BoundedJson, DeeplyNestedValidDocumentIsCutAtTheBound)
{
    const qsizetype depth = 2 * 1024 * 1024;
    // Balanced brackets are valid JSON, so a document comes back, cut at the default bound.
    const QString text = QString(depth, u'[') + QString(depth, u']');
    const auto document = BoundedJson::parse(text);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->cut);
    const Json* node = &document->root;
    int levels = 0;
    // Walks the single-element arrays down to the marker, which is not an array, counting one
    // level per array.
    while (node->is_array()) {
        ++levels;
        ASSERT_EQ(node->size(), 1u);
        node = &node->front();
    }
    EXPECT_EQ(levels, BoundedJson::maxDepth);
    EXPECT_TRUE(BoundedJson::isCut(*node));
}

} // namespace

namespace {

// Keys named "t" keep their whole value, "a" keeps the member while the filter still applies
// inside it, and every other key is dropped.
BoundedJson::Keep onlyAAndWholeT(std::string_view key)
{
    if (key == "t")
        return BoundedJson::Keep::Subtree;
    return key == "a" ? BoundedJson::Keep::Member : BoundedJson::Keep::Drop;
}

TEST(BoundedJson, FilterBuildsOnlyTheMembersAReaderNeeds)
{
    // The deep "b" would pass the bound of 6, but being dropped it is never built; the repeated
    // "a" takes its last value {"a":5}, and the array element 7 is kept because only object keys
    // are filtered.
    const auto document = BoundedJson::parse(u"[{\"a\":{\"a\":1,\"b\":2,\"t\":{\"x\":{\"y\":[3]}}},\"b\":[[[["
                                             u"[[[[[[1]]]]]]]]]],\"a\":{\"a\":5}},7]",
                                             6, onlyAAndWholeT);
    ASSERT_TRUE(document);
    // The dropped member's deep content was never built: nothing was cut.
    EXPECT_FALSE(document->cut);
    EXPECT_EQ(JsonText::compact(document->root), QByteArray(R"([{"a":{"a":5}},7])"));

    // Inside "a", the whole "t" subtree survives with its keys "x" and "z", while "q" is dropped.
    const auto whole =
        BoundedJson::parse(u"{\"a\":{\"t\":{\"x\":{\"y\":1},\"z\":[2]},\"q\":3}}", 64, onlyAAndWholeT);
    ASSERT_TRUE(whole);
    EXPECT_EQ(JsonText::compact(whole->root), QByteArray(R"({"a":{"t":{"x":{"y":1},"z":[2]}}})"));
    // A dropped member must still be valid JSON.
    EXPECT_FALSE(BoundedJson::parse(u"{\"b\":[1,}", 64, onlyAAndWholeT).has_value());
}

} // namespace
