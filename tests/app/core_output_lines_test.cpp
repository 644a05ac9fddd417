/*
 * Checks CoreOutputLines through two tables. Each splitting case feeds its chunks to one splitter
 * as successive reads, adds what finish() returns, and expects exactly the listed lines. Each gist
 * case passes one text and a room in characters to the static gist(), and expects the exact text
 * and a length within that room.
 */
#include "app/core_output_lines.h"

#include <gtest/gtest.h>

namespace {

// chunks are separate reads in arrival order; lines is everything expected from all the feed()
// calls plus finish().
struct SplitCase {
    const char* name;
    std::vector<QByteArray> chunks;
    QStringList lines;
};

class CoreOutputSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CoreOutputSplitting, YieldsEachLineOnce)
{
    // One splitter takes every chunk, so what it carries between reads is under test: a trailing
    // CR, a partial UTF-8 sequence, a line with no terminator yet.
    CoreOutputLines splitter;
    QStringList lines;
    for (const QByteArray& chunk : GetParam().chunks)
        lines += splitter.feed(chunk);
    // finish() hands over a last line that nothing ended, as in UnterminatedLastLine.
    lines += splitter.finish();
    EXPECT_EQ(lines, GetParam().lines);
}

// LF, CR LF and a lone CR each end one line. A CR that ends one read and an LF that starts the
// next still end only one line. In CrThenCrLf the first CR ends "a" and the CR LF after it ends an
// empty line. Bytes that are not UTF-8 become U+FFFD, but a sequence split across reads is decoded
// whole.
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

struct GistCase {
    const char* name;
    QString text;
    qsizetype maxLength;
    QString expected;
};

class CoreOutputGist : public ::testing::TestWithParam<GistCase> {};

TEST_P(CoreOutputGist, PutsTheCauseFirstAndCutsOnlyFromTheFront)
{
    const GistCase& testCase = GetParam();
    const QString gist = CoreOutputLines::gist(testCase.text, testCase.maxLength);
    EXPECT_EQ(gist, testCase.expected);
    // The ellipsis that marks a cut counts toward maxLength: in LongLineWithoutAChainKeepsItsEnd
    // the result is one ellipsis, ten x and 29 more characters, exactly 40.
    EXPECT_LE(gist.size(), testCase.maxLength);
}

// The two banner lines the core prints first; gist() must pass over them to the complaint that
// follows.
const QString kBanner =
    QStringLiteral("Xray 26.3.27 (Xray, Penetrates Everything.) 1a2b3c4 (go1.24 linux/amd64)\n"
                   "A unified platform for anti-censorship.\n");

// The complaint is split at its " > " links. The last link is the cause and goes first, and the
// earlier ones follow in parentheses. When room runs short, the cause stays whole and the
// parenthesised chain loses text from its front behind "…". Text without a chain, or a cause
// longer than the room, keeps its end.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreOutputGist,
    ::testing::Values(
        GistCase{"ShortLineAsItIs", QStringLiteral("rejected"), 160, QStringLiteral("rejected")},
        GistCase{"ComplaintAfterTheBanner", kBanner + QStringLiteral("Failed to start: main: bad port\n"),
                 160, QStringLiteral("Failed to start: main: bad port")},
        GistCase{
            "ChainOfTheCoreWithTheCauseFirst",
            kBanner +
                QStringLiteral("Failed to start: main: failed to load config files > invalid fingerprint"),
            160, QStringLiteral("invalid fingerprint (Failed to start: main: failed to load config files)")},
        GistCase{"LongChainKeepsTheCauseWholeAndCutsTheChainFromTheFront",
                 QStringLiteral("Failed to start: main: failed to load config files: [xray-generated.json] > "
                                "infra/conf: failed to build outbound config with tag node-1 > infra/conf: "
                                "failed to build outbound handler for protocol vless > infra/conf: VLESS "
                                "users: invalid user id"),
                 120,
                 QStringLiteral("infra/conf: VLESS users: invalid user id (…tag node-1 > infra/conf: failed "
                                "to build outbound handler for protocol vless)")},
        GistCase{"LongLineWithoutAChainKeepsItsEnd",
                 QStringLiteral("error: ") + QString(30, u'x') +
                     QStringLiteral(" изменения не будут сохранены"),
                 40, QStringLiteral("…xxxxxxxxxx изменения не будут сохранены")},
        GistCase{"CauseLongerThanTheRoomKeepsItsEnd",
                 QStringLiteral("Failed to start > error: ") + QString(50, u'y') + QStringLiteral(" the end"),
                 30, QStringLiteral("…yyyyyyyyyyyyyyyyyyyyy the end")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
