#include "app/core_output_lines.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* name;
    std::vector<QByteArray> chunks;
    QStringList lines;
};

class CoreOutputSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CoreOutputSplitting, YieldsEachLineOnce)
{
    CoreOutputLines splitter;
    QStringList lines;
    for (const QByteArray& chunk : GetParam().chunks)
        lines += splitter.feed(chunk);
    lines += splitter.finish();
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CoreOutputSplitting,
    ::testing::Values(SplitCase{"LineFeeds", {"a\nb\n"}, {"a", "b"}},
                      SplitCase{"CrLf", {"a\r\nb\r\n"}, {"a", "b"}},
                      SplitCase{"LoneCr", {"a\rb\r"}, {"a", "b"}},
                      SplitCase{"CrLfSplitAcrossReads", {"a\r", "\nb\n"}, {"a", "b"}},
                      SplitCase{"CrThenCrLf", {"a\r\r\nb"}, {"a", "", "b"}},
                      SplitCase{"EmptyLinesKept", {"\n\nx\n"}, {"", "", "x"}},
                      SplitCase{"UnterminatedLastLine", {"one\ntw", "o"}, {"one", "two"}},
                      SplitCase{"Utf8SplitAcrossReads",
                                {"\xd0", "\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"},
                                {"Привет"}},
                      SplitCase{"InvalidBytesReplaced",
                                {"a\xff"
                                 "b\n"},
                                {QStringLiteral("a\uFFFDb")}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
