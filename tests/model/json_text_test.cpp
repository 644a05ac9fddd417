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

TEST(JsonReader, RejectsBrokenInput)
{
    for (const QByteArray& bad : {QByteArray(), QByteArray("{"), QByteArray("{\"a\": \"\xff\"}"),
                                  QByteArray("\x00\x01\x02", 3), QByteArray("[1,]")})
        EXPECT_FALSE(JsonText::parse(bad).has_value()) << bad.toStdString();
    EXPECT_TRUE(JsonText::parse("{\"a\": 1}").has_value());
}

TEST(JsonReader, IntegerParseIsStrictDecimal)
{
    EXPECT_EQ(JsonText::parseInteger(QStringLiteral("8443")), 8443);
    EXPECT_EQ(JsonText::parseInteger(QStringLiteral("-2")), -2);
    for (const char* bad : {"", "-", "8443.0", "1e3", " 1", "0x10", "99999999999999999999"})
        EXPECT_FALSE(JsonText::parseInteger(QString::fromLatin1(bad)).has_value()) << bad;
}

} // namespace
