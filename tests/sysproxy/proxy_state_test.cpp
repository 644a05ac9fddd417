/*
 * Checks ProxyState, an ordered map from value names to ProxyValue type and data pairs. set keeps
 * the order of first insertion and overwrites in place, and toJson writes members in that same
 * order. fromJson reads such an object back, turns non-string data into text, and is expected to
 * reject each malformed shape listed at the end.
 */
#include "sysproxy/proxy_state.h"

#include <gtest/gtest.h>

namespace {

// Builds an expected ProxyValue, converting the type from a UTF-8 C string so call sites can pass
// plain literals.
ProxyValue value(const char* type, const QString& data)
{
    return ProxyValue{.type = QString::fromUtf8(type), .data = data};
}

TEST(ProxyState, KeepsInsertionOrderAndReplacesInPlace)
{
    ProxyState state;
    state.set("ProxyEnable", value("REG_DWORD", "0x0"));
    state.set("AutoConfigURL", value("REG_SZ", "http://wpad/proxy.pac"));
    // Setting an existing name again replaces its value without moving it, so ProxyEnable stays
    // first and the size stays 2.
    state.set("ProxyEnable", value("REG_DWORD", "0x1"));
    ASSERT_EQ(state.entries().size(), 2u);
    EXPECT_EQ(state.entries()[0].first, "ProxyEnable");
    EXPECT_EQ(state.entries()[0].second, value("REG_DWORD", "0x1"));
    EXPECT_EQ(state.entries()[1].first, "AutoConfigURL");
    EXPECT_TRUE(state.contains("AutoConfigURL"));
    EXPECT_FALSE(state.contains("ProxyServer"));
    // An absent name gives a null pointer from find rather than an exception.
    EXPECT_EQ(state.find("ProxyServer"), nullptr);
}

TEST(ProxyState, CompactJsonInMapOrder)
{
    // Initializer order, not alphabetical order, decides the member order. The Cyrillic bypass
    // list checks that compact output keeps non-ASCII text as is, and the quoted file name checks
    // that quotes are escaped.
    const ProxyState state{{"ProxyEnable", value("REG_DWORD", "0x0")},
                           {"ProxyOverride", value("REG_SZ", "*.пример.рф;<local>")},
                           {"AutoConfigURL", value("REG_EXPAND_SZ", "http://wpad/\"p\".pac")}};
    EXPECT_EQ(JsonText::compact(state.toJson()),
              QByteArray(R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x0"},)"
                         R"("ProxyOverride":{"type":"REG_SZ","data":"*.пример.рф;<local>"},)"
                         R"("AutoConfigURL":{"type":"REG_EXPAND_SZ","data":"http://wpad/\"p\".pac"}})"));
    // An empty state serializes to an empty object.
    EXPECT_EQ(JsonText::compact(ProxyState{}.toJson()), QByteArray("{}"));
}

TEST(ProxyState, JsonRoundTrip)
{
    const ProxyState state{{"ProxyServer", value("REG_SZ", "corp:3128")},
                           {"ProxyEnable", value("REG_DWORD", "0x1")}};
    // The parse result is dereferenced unchecked because compact output of toJson is expected to
    // be valid JSON.
    const std::optional<ProxyState> back =
        ProxyState::fromJson(*JsonText::parse(JsonText::compact(state.toJson())));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, state);
}

TEST(ProxyState, OtherJsonTypesAreReadInTextForm)
{
    const std::optional<ProxyState> state =
        ProxyState::fromJson(*JsonText::parse(R"({"ProxyEnable":{"type":"REG_DWORD","data":1}})"));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(*state, (ProxyState{{"ProxyEnable", value("REG_DWORD", "1")}}));
}

class ProxyStateRejects : public ::testing::TestWithParam<const char*> {};

TEST_P(ProxyStateRejects, WrongShapes)
{
    const std::optional<Json> document = JsonText::parse(GetParam());
    ASSERT_TRUE(document.has_value());
    EXPECT_FALSE(ProxyState::fromJson(*document).has_value());
}

// Each document parses as JSON but fromJson must fail on it: a non-object root, a member that is a
// string or an array, a missing type or data, null data, and one good member beside a bad one,
// which fails the whole state instead of dropping that member.
INSTANTIATE_TEST_SUITE_P(
    Documents, ProxyStateRejects,
    ::testing::Values(R"([])", R"("text")", R"(null)", R"({"ProxyEnable":"0x1"})",
                      R"({"ProxyEnable":["REG_DWORD","0x1"]})", R"({"ProxyEnable":{"data":"0x1"}})",
                      R"({"ProxyEnable":{"type":"REG_DWORD"}})",
                      R"({"ProxyEnable":{"type":"REG_DWORD","data":null}})",
                      R"({"ProxyEnable":{"type":"REG_DWORD","data":"0x1"},"ProxyServer":1})"));

} // namespace
