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
    EXPECT_EQ(GVariantText::formatString("it's"), "\"it's\"");
    EXPECT_EQ(GVariantText::formatString("q\"x"), "'q\"x'");
    EXPECT_EQ(GVariantText::formatString("a\\b\nc"), "'a\\\\b\\nc'");
}

TEST(GVariantText, ReadsListsAndNumbers)
{
    EXPECT_EQ(GVariantText::parseStringList("['localhost', '127.0.0.0/8', '::1']"),
              (QStringList{"localhost", "127.0.0.0/8", "::1"}));
    EXPECT_EQ(GVariantText::parseStringList("@as []"), QStringList{});
    EXPECT_EQ(GVariantText::parseStringList("[]"), QStringList{});
    EXPECT_EQ(GVariantText::parseStringList("[\"it's\", 'a, b']"), (QStringList{"it's", "a, b"}));
    for (const char* broken : {"", "['a'", "['a',]", "['a' 'b']", "'a'", "['a'] x", "[1]"})
        EXPECT_FALSE(GVariantText::parseStringList(broken)) << broken;
    EXPECT_EQ(GVariantText::formatStringList({}), "@as []");
    EXPECT_EQ(GVariantText::formatStringList({"a", "it's"}), "['a', \"it's\"]");

    EXPECT_EQ(GVariantText::parseInteger("8080"), 8080);
    EXPECT_EQ(GVariantText::parseInteger("int32 17809"), 17809);
    EXPECT_FALSE(GVariantText::parseInteger("'8080'"));
}

// Whether the desktop still shows the client's proxy at start-up, from its marker
// settings: HTTP host and port for GNOME, httpProxy for KDE.
struct MarkerCase {
    const char* label;
    ProxyState current;
    bool pointsAtClient;
};

TEST(DesktopMarkers, TellTheClientsProxyFromTheUsers)
{
    const GnomeSystemProxy gnome;
    const ProxyState user{
        {"mode", {"s", "'manual'"}}, {"http.host", {"s", "'proxy.corp'"}}, {"http.port", {"i", "3128"}}};
    const MarkerCase cases[] = {
        {"BothTheClients", {{"http.host", {"s", "'127.0.0.1'"}}, {"http.port", {"i", "17809"}}}, true},
        {"HostWrittenPortNotYet", {{"http.host", {"s", "'127.0.0.1'"}}, {"http.port", {"i", "3128"}}}, true},
        {"HostRestoredPortNotYet",
         {{"http.host", {"s", "'proxy.corp'"}}, {"http.port", {"i", "int32 17809"}}},
         true},
        {"BothTheUsers", {{"http.host", {"s", "\"proxy.corp\""}}, {"http.port", {"i", "3128"}}}, false},
        {"HostChangedSince", {{"http.host", {"s", "'other.corp'"}}, {"http.port", {"i", "17809"}}}, false},
        {"PortChangedSince", {{"http.host", {"s", "'127.0.0.1'"}}, {"http.port", {"i", "8080"}}}, false},
        {"Unreadable", {}, false},
    };
    for (const MarkerCase& c : cases)
        EXPECT_EQ(gnome.pointsAtClient(c.current, user), c.pointsAtClient) << c.label;

    // A user whose own proxy already was the client's address: nothing tells them apart,
    // so the desktop is taken for the user's.
    const ProxyState sameAsClient{{"http.host", {"s", "'127.0.0.1'"}}, {"http.port", {"i", "17809"}}};
    EXPECT_FALSE(gnome.pointsAtClient(sameAsClient, sameAsClient));

    const KdeSystemProxy kde;
    const ProxyState kdeUser{{"httpProxy", {"string", "http://proxy.corp 3128"}}};
    EXPECT_TRUE(kde.pointsAtClient({{"httpProxy", {"string", "http://127.0.0.1 17809"}}}, kdeUser));
    EXPECT_FALSE(kde.pointsAtClient(kdeUser, kdeUser));
    EXPECT_FALSE(kde.pointsAtClient({{"httpProxy", {"string", "http://127.0.0.1 17809 "}}}, kdeUser));
    EXPECT_FALSE(kde.pointsAtClient({}, kdeUser));
    EXPECT_TRUE(kde.pointsAtClient({{"httpProxy", {"string", "http://127.0.0.1 17809"}}}, {}))
        << "the user had no HTTP proxy at all";
}

} // namespace
