/*
 * Drives RegQueryOutput::parseValue with the text reg.exe prints for one value; each case gives a
 * value name, the full output and the ProxyValue expected, or nullopt. The cases pin down the line
 * rule: the name matches case-sensitively and literally and must be followed by an ASCII space,
 * then comes a REG type of ASCII word characters in any case, then blanks and non-empty data
 * trimmed at both ends. Only the first line carrying the exact name is considered.
 */
#include "sysproxy/reg_query_output.h"

#include <gtest/gtest.h>

namespace {

// One row of the table. label names the generated test, and an expected nullopt means parseValue
// must find no value.
struct ParseCase {
    const char* label;
    QString name;
    QByteArray output;
    std::optional<ProxyValue> expected;
};

// Makes gtest print only the label for a failing parameter instead of the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.label;
}

ProxyValue value(const char* type, const QString& data)
{
    return ProxyValue{.type = QString::fromUtf8(type), .data = data};
}

// What reg.exe prints around the value line.
QByteArray framed(const QByteArray& line)
{
    // CRLF endings, a key path line before and a blank line after make each case also show that
    // those surrounding lines are skipped.
    return "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\r\n" +
           line + "\r\n\r\n";
}

class RegQueryOutputParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RegQueryOutputParse, FindsTheValueLine)
{
    const ParseCase& c = GetParam();
    // parseValue takes the wanted name and the raw bytes of the tool's output.
    const std::optional<ProxyValue> parsed = RegQueryOutput::parseValue(c.name, c.output);
    // Presence is asserted first, so the dereference of c.expected below only happens when both
    // sides hold a value.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->type, c.expected->type);
        EXPECT_EQ(parsed->data, c.expected->data);
    }
}

// LongerNameIsAnotherValue and OnlyTheFirstNamedLineCounts together show that a longer name is
// passed over, while a malformed line with the exact name ends the search with nullopt. A tab or a
// non-breaking space straight after the name fails, but later separators may be Unicode blanks. A
// carriage return is allowed only at the end of the line. The Kelvin sign must not count as a type
// letter. The dot in Proxy.Server is matched literally, so ProxyXServer is never taken for it.
INSTANTIATE_TEST_SUITE_P(
    Lines, RegQueryOutputParse,
    ::testing::Values(
        ParseCase{"RealToolFormat", "ProxyServer", framed("    ProxyServer    REG_SZ    proxy.corp:3128"),
                  value("REG_SZ", "proxy.corp:3128")},
        ParseCase{"DwordShownInHex", "ProxyEnable", framed("    ProxyEnable    REG_DWORD    0x1"),
                  value("REG_DWORD", "0x1")},
        ParseCase{"InnerBlanksKeptOuterDropped", "ProxyOverride",
                  framed("    ProxyOverride    REG_SZ    a  b;<local>   "), value("REG_SZ", "a  b;<local>")},
        ParseCase{"LineEndsAfterTheType", "ProxyOverride", framed("    ProxyOverride    REG_SZ"),
                  std::nullopt},
        ParseCase{"OnlyBlanksAfterTheType", "ProxyOverride", framed("    ProxyOverride    REG_SZ    "),
                  std::nullopt},
        ParseCase{"TypeInAnyCase", "ProxyServer", framed("    ProxyServer    reg_sz    x:1"),
                  value("reg_sz", "x:1")},
        ParseCase{"NameCaseMustMatch", "ProxyServer", framed("    proxyserver    REG_SZ    x:1"),
                  std::nullopt},
        ParseCase{"LongerNameIsAnotherValue", "ProxyServer",
                  framed("    ProxyServerOld    REG_SZ    old:1\r\n    ProxyServer    REG_SZ    new:2"),
                  value("REG_SZ", "new:2")},
        ParseCase{"NameMustBeFollowedByASpace", "ProxyServer", framed("\tProxyServer\tREG_SZ\tx:1"),
                  std::nullopt},
        ParseCase{"OnlyTheFirstNamedLineCounts", "ProxyServer",
                  framed("    ProxyServer    garbage\r\n    ProxyServer    REG_SZ    x:1"), std::nullopt},
        ParseCase{"LineFeedsWithoutReturns", "ProxyServer",
                  "\nHKEY_CURRENT_USER\\X\n    ProxyServer    REG_SZ    x:1\n\n", value("REG_SZ", "x:1")},
        ParseCase{"TrailingReturnWithoutLineFeed", "ProxyServer", "    ProxyServer    REG_SZ    x:1\r",
                  value("REG_SZ", "x:1")},
        ParseCase{"LoneReturnInsideTheData", "ProxyServer", framed("    ProxyServer    REG_SZ    x:1\rjunk"),
                  std::nullopt},
        ParseCase{"UnicodeBlanksSeparate", "ProxyServer",
                  framed("    ProxyServer \u00a0REG_SZ\u3000x:1\u00a0"), value("REG_SZ", "x:1")},
        ParseCase{"NameFollowedByANonBreakingSpace", "ProxyServer",
                  framed("    ProxyServer\u00a0REG_SZ    x:1"), std::nullopt},
        ParseCase{"BlanksAndAReturnAfterTheType", "ProxyOverride",
                  framed("    ProxyOverride    REG_SZ  \u00a0 \r"), std::nullopt},
        ParseCase{"SingleCharacterData", "ProxyEnable", framed("    ProxyEnable    REG_DWORD    1"),
                  value("REG_DWORD", "1")},
        ParseCase{"NonAsciiData", "ProxyOverride",
                  framed("    ProxyOverride    REG_SZ    *.пример.рф;<local>"),
                  value("REG_SZ", "*.пример.рф;<local>")},
        ParseCase{"TypeMustBeRegAndWordCharacters", "ProxyServer", framed("    ProxyServer    REG-SZ    x:1"),
                  std::nullopt},
        ParseCase{"TypeLettersStayAscii", "ProxyEnable", framed("    ProxyEnable    REG_DWOR\u212a    0x1"),
                  std::nullopt},
        ParseCase{"NameMetacharactersAreLiteral", "Proxy.Server",
                  framed("    ProxyXServer    REG_SZ    a:1\r\n    Proxy.Server    REG_SZ    b:2"),
                  value("REG_SZ", "b:2")},
        ParseCase{"MetacharacterNameDoesNotMatchOthers", "Proxy.Server",
                  framed("    ProxyXServer    REG_SZ    a:1"), std::nullopt},
        ParseCase{"EmptyOutput", "ProxyServer", "", std::nullopt},
        ParseCase{"ErrorTextOnly", "ProxyServer",
                  "ERROR: The system was unable to find the specified registry key or value.\r\n",
                  std::nullopt}),
    [](const ::testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.label); });

} // namespace
