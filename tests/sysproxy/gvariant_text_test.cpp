/*
 * Checks the GVariant text helpers against the forms gsettings prints: quoted strings with
 * escapes, string lists including the typed empty list, and integers with or without a type word,
 * both parsing and formatting. The marker test builds the client's GNOME values from a user state
 * with clientValues, then asks pointsAtClient about a table of later edits. The same question is
 * then put to the KDE rule on httpProxy and ProxyType.
 */
#include "sysproxy/gnome_system_proxy.h"
#include "sysproxy/gvariant_text.h"
#include "sysproxy/kde_system_proxy.h"

#include <gtest/gtest.h>

namespace {

// Strings in the forms gsettings prints, and what they hold.
struct StringCase {
    const char* text;
    QString value;
};

TEST(GVariantText, ReadsQuotedStrings)
{
    const StringCase cases[] = {
        {"''", ""},
        {"'manual'", "manual"},
        {"\"it's\"", "it's"},
        {"'q\"x'", "q\"x"},
        {"'it\\'s'", "it's"},
        {"'back\\\\slash'", "back\\slash"},
        {"'tab\\there'", "tab\there"},
        {"'a\\u0001b'", QString("a") + QChar(1) + "b"},
        {"'\\U0001f600'", QString::fromUcs4(U"\U0001F600")},
        {"'пример.рф'", "пример.рф"},
        {"  'padded'  ", "padded"},
    };
    for (const StringCase& c : cases) {
        EXPECT_EQ(GVariantText::parseString(c.text), c.value) << c.text;
        // What the client writes reads back the same.
        EXPECT_EQ(GVariantText::parseString(GVariantText::formatString(c.value)), c.value) << c.text;
    }
    for (const char* broken : {"", "manual", "'open", "'a' 'b'", "'\\u00'", "'trailing\\"})
        EXPECT_FALSE(GVariantText::parseString(broken)) << broken;
}

TEST(GVariantText, WritesStringsAsGLibPrintsThem)
{
    EXPECT_EQ(GVariantText::formatString("127.0.0.1"), "'127.0.0.1'");
    // formatString uses double quotes only when the text holds a single quote; otherwise it uses
    // single quotes and escapes any double quote, backslash or newline.
    EXPECT_EQ(GVariantText::formatString("it's"), "\"it's\"");
    EXPECT_EQ(GVariantText::formatString("q\"x"), "'q\"x'");
    EXPECT_EQ(GVariantText::formatString("a\\b\nc"), "'a\\\\b\\nc'");
}

TEST(GVariantText, ReadsListsAndNumbers)
{
    EXPECT_EQ(GVariantText::parseStringList("['localhost', '127.0.0.0/8', '::1']"),
              (QStringList{"localhost", "127.0.0.0/8", "::1"}));
    // Both empty forms parse, but formatting always writes the typed "@as []".
    EXPECT_EQ(GVariantText::parseStringList("@as []"), QStringList{});
    EXPECT_EQ(GVariantText::parseStringList("[]"), QStringList{});
    EXPECT_EQ(GVariantText::parseStringList("[\"it's\", 'a, b']"), (QStringList{"it's", "a, b"}));
    // Refused: an open list, a trailing comma, a missing comma, a bare string, trailing text and
    // non-string items.
    for (const char* broken : {"", "['a'", "['a',]", "['a' 'b']", "'a'", "['a'] x", "[1]"})
        EXPECT_FALSE(GVariantText::parseStringList(broken)) << broken;
    EXPECT_EQ(GVariantText::formatStringList({}), "@as []");
    EXPECT_EQ(GVariantText::formatStringList({"a", "it's"}), "['a', \"it's\"]");

    EXPECT_EQ(GVariantText::parseInteger("8080"), 8080);
    // A leading type word such as "int32" is accepted, but a quoted number is not an integer.
    EXPECT_EQ(GVariantText::parseInteger("int32 17809"), 17809);
    EXPECT_FALSE(GVariantText::parseInteger("'8080'"));
}

// Whether the desktop still shows the client's proxy at start-up: a marker setting (HTTP
// host and port for GNOME, httpProxy for KDE) holds the client's value, and nothing the
// client writes holds a value of a third party.
struct MarkerCase {
    const char* label;
    // Applied over the user's state with changed, so each case is user values plus these.
    ProxyState changes; // on top of the user's values
    bool pointsAtClient;
};

// Overlays each change by name onto a copy, so names not in the changes keep their value.
ProxyState changed(ProxyState state, const ProxyState& changes)
{
    for (const auto& [name, value] : changes.entries())
        state.set(name, value);
    return state;
}

TEST(DesktopMarkers, TellTheClientsProxyFromTheUsers)
{
    const GnomeSystemProxy gnome;
    const ProxyState user{{"mode", {"s", "'none'"}},
                          {"ignore-hosts", {"as", "['*.corp']"}},
                          {"http.host", {"s", "'proxy.corp'"}},
                          {"http.port", {"i", "3128"}}};
    ProxyState client;
    // client holds only what clientValues returns, not the user's other keys.
    for (const auto& [name, value] : gnome.clientValues(user))
        client.set(name, value);
    // Outcomes follow the table: a host written or restored without the client's port still counts
    // as the client's, and so does a proxy turned off since; a changed port, a changed host, an
    // automatic mode or an edited ignore list means the desktop is the user's.
    const MarkerCase cases[] = {
        {"AllTheClients", client, true},
        {"HostWrittenPortNotYet", {{"http.host", {"s", "'127.0.0.1'"}}}, true},
        {"HostRestoredPortNotYet", changed(client, {{"http.host", {"s", "\"proxy.corp\""}}}), true},
        {"OnlyTheModeStillTheClients", {{"mode", {"s", "'manual'"}}}, false},
        {"NothingChanged", {}, false},
        {"HostChangedSince", changed(client, {{"http.host", {"s", "'other.corp'"}}}), false},
        {"PortChangedSince", changed(client, {{"http.port", {"i", "int32 8080"}}}), false},
        {"ProxyTurnedOffSince", changed(client, {{"mode", {"s", "'none'"}}}), true},
        {"ProxyMadeAutomaticSince", changed(client, {{"mode", {"s", "'auto'"}}}), false},
        {"DirectHostsEditedSince", changed(client, {{"ignore-hosts", {"as", "['mine']"}}}), false},
    };
    for (const MarkerCase& c : cases)
        EXPECT_EQ(gnome.pointsAtClient(changed(user, c.changes), user), c.pointsAtClient) << c.label;

    // A user whose own proxy already was the client's address: nothing tells them apart,
    // so the desktop is taken for the user's.
    const ProxyState sameAsClient{{"http.host", {"s", "'127.0.0.1'"}}, {"http.port", {"i", "17809"}}};
    EXPECT_FALSE(gnome.pointsAtClient(sameAsClient, sameAsClient));

    const KdeSystemProxy kde;
    const ProxyState kdeUser{{"httpProxy", {"string", "http://proxy.corp 3128"}}};
    EXPECT_TRUE(kde.pointsAtClient({{"httpProxy", {"string", "http://127.0.0.1 17809"}}}, kdeUser));
    EXPECT_FALSE(kde.pointsAtClient(kdeUser, kdeUser));
    // The trailing space makes the text differ, so the match is exact text.
    EXPECT_FALSE(kde.pointsAtClient({{"httpProxy", {"string", "http://127.0.0.1 17809 "}}}, kdeUser));
    EXPECT_FALSE(kde.pointsAtClient({}, kdeUser));
    // ProxyType "0" overrides a matching httpProxy.
    EXPECT_FALSE(kde.pointsAtClient(
        {{"httpProxy", {"string", "http://127.0.0.1 17809"}}, {"ProxyType", {"string", "0"}}}, kdeUser))
        << "the user switched the proxy off since";
    EXPECT_TRUE(kde.pointsAtClient({{"httpProxy", {"string", "http://127.0.0.1 17809"}}}, {}))
        << "the user had no HTTP proxy at all";
}

} // namespace
