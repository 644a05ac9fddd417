// The address parser and the source label made from it.

#include "import/uri_reference.h"
#include "import/vless_profile_import.h"

#include <gtest/gtest.h>

namespace {

TEST(UriReference, SplitsEveryPart)
{
    const QString text = QStringLiteral("HTTPS://user:pw@Sub.Example:8443/a/b%20c?x=1&y=ж#frag ment");
    const UriReference uri = UriReference::parse(text);
    EXPECT_EQ(uri.scheme.toString(), QStringLiteral("HTTPS"));
    EXPECT_TRUE(uri.schemeIs(QLatin1StringView("https")));
    EXPECT_TRUE(uri.hasAuthority);
    EXPECT_EQ(uri.userInfo.toString(), QStringLiteral("user:pw"));
    EXPECT_EQ(uri.host, QStringLiteral("sub.example"));
    EXPECT_EQ(uri.port, 8443);
    EXPECT_EQ(uri.path.toString(), QStringLiteral("/a/b%20c"));
    EXPECT_EQ(uri.query->toString(), QStringLiteral("x=1&y=ж"));
    EXPECT_EQ(uri.fragment->toString(), QStringLiteral("frag ment"));
}

TEST(UriReference, EncodedFormEscapesLenientCharacters)
{
    const QString text = QStringLiteral("https://us er@h/п у%zz?q=а б&r=100%&s=%41#ф");
    const UriReference uri = UriReference::parse(text);
    EXPECT_EQ(uri.toEncoded(true),
              QByteArray("https://us%20er@h/%D0%BF%20%D1%83%25zz?q=%D0%B0%20%D0%B1&r=100%25&s=%41#%D1%84"));
    EXPECT_EQ(uri.toEncoded(false),
              QByteArray("https://us%20er@h/%D0%BF%20%D1%83%25zz?q=%D0%B0%20%D0%B1&r=100%25&s=%41"));
    EXPECT_EQ(UriReference::parse(u"http://[FE80::1]:80/").toEncoded(false),
              QByteArray("http://[fe80::1]:80/"));
}

TEST(UriReference, ReferencesWithoutSchemeParse)
{
    for (const char* text : {"", "plain words", "a/b:c", "#only", "?q", "[1,2]"}) {
        const auto uri = UriReference::tryParse(QString::fromUtf8(text));
        ASSERT_TRUE(uri.has_value()) << text;
        EXPECT_TRUE(uri->scheme.isEmpty()) << text;
    }
    // A ":" before any "/" must end a scheme; these are no references at all.
    for (const char* text : {":x", "{\"a\":1}", "1a:b", "a b:c", "ж:x"})
        EXPECT_FALSE(UriReference::tryParse(QString::fromUtf8(text)).has_value()) << text;
}

TEST(UriReference, Ipv6Forms)
{
    for (const char* good : {"[::]", "[::1]", "[1:2:3:4:5:6:7:8]", "[1::8]", "[::ffff:1.2.3.4]", "[v1.x:y]"})
        EXPECT_TRUE(UriReference::tryParse(QStringLiteral("h://") + QString::fromUtf8(good)).has_value())
            << good;
    for (const char* bad : {"[1:2:3:4:5:6:7:8:9]", "[1::2::3]", "[:::]", "[12345::]", "[::1.2.3.256]",
                            "[::01.2.3.4]", "[g::1]", "[]", "[fe80::1%25eth0]"})
        EXPECT_FALSE(UriReference::tryParse(QStringLiteral("h://") + QString::fromUtf8(bad)).has_value())
            << bad;
}

struct LabelCase {
    const char* text;
    const char* label;
};

class SafeSource : public ::testing::TestWithParam<LabelCase> {};

TEST_P(SafeSource, MasksTheAddress)
{
    EXPECT_EQ(VlessProfileImport::safeSource(QString::fromUtf8(GetParam().text)),
              QString::fromUtf8(GetParam().label));
}

INSTANTIATE_TEST_SUITE_P(Table, SafeSource,
                         ::testing::Values(LabelCase{"https://SRV:443/path?token=T", "https://srv"},
                                           LabelCase{"https://srv:8443/path?token=T#x", "https://srv:8443"},
                                           LabelCase{"http://srv:80/sub", "http://srv"},
                                           LabelCase{"http://srv:443/sub", "http://srv:443"},
                                           LabelCase{"https://srv:80", "https://srv:80"},
                                           LabelCase{"  HTTPS://user:secret@srv/sub  ", "https://srv"},
                                           LabelCase{"https://[2001:db8::1]:8443/s",
                                                     "https://2001:db8::1:8443"},
                                           LabelCase{"https://srv:99999/s", "Вставленная подписка"},
                                           LabelCase{"vless://u@srv?type=tcp", "Вставленная подписка"},
                                           LabelCase{"just some text", "Вставленная подписка"},
                                           LabelCase{"", "Вставленная подписка"}));

} // namespace
