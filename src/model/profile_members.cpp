/*
 * Finds the members a server record needs in one pass over a stored object and files each under
 * its Key in a fixed array. A slot holds nothing when the member is missing or null. It holds a
 * pointer into a JSON tree for the tree overload, or a parsed-document element with its depth and
 * options for the document overload. The readers text(), isFalse() and object() then look only at
 * that slot. A document element becomes a tree only when its value is not a plain string.
 */
#include "model/profile_members.h"

namespace {

// In the order settings.json stores them, which is also the order of the keys.
constexpr std::array<std::string_view, ProfileMembers::KeyCount> kNames = {
    "name",
    "server",
    "port",
    "uuid",
    "flow",
    "network",
    "security",
    "tcp_settings",
    "server_name",
    "public_key",
    "short_id",
    "spider_x",
    "xhttp_path",
    "xhttp_host",
    "xhttp_mode",
    "reality_enabled",
    "tls_enabled",
    "fingerprint",
    "alpn",
    "sniff_enabled",
    "source",
    "subscription_group_id",
    "subscription_id",
};

} // namespace

// A linear search over the names. The index doubles as the Key because kNames follows the enum
// order. An unknown name gives nothing, so of() skips that member.
std::optional<ProfileMembers::Key> ProfileMembers::keyOf(std::string_view name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name)
            return static_cast<Key>(i);
    }
    return std::nullopt;
}

ProfileMembers ProfileMembers::of(const Json& object)
{
    ProfileMembers members;
    if (!object.is_object())
        return members;
    // A repeated name overwrites its slot, so the last value counts. A later null clears an
    // earlier non-null value back to absent.
    for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
        if (const std::optional<Key> key = keyOf(name))
            members.m_values[*key] = value.is_null() ? Value{} : Value{&value};
    }
    return members;
}

ProfileMembers ProfileMembers::of(simdjson::dom::object object, int depth, const JsonReader::Options& options)
{
    // A repeated name: the last one counts, as in a tree.
    ProfileMembers members;
    for (const simdjson::dom::key_value_pair member : object) {
        if (const std::optional<Key> key = keyOf(member.key)) {
            // Only a pointer to options is kept, so the Options passed in must outlive the
            // returned members as well as the document.
            members.m_values[*key] =
                member.value.is_null() ? Value{} : Value{Element{member.value, depth, &options}};
        }
    }
    return members;
}

Json ProfileMembers::Element::build() const
{
    // A member that lies beyond the bound is dropped, and so reads as absent.
    return JsonReader::Builder(*options).build(value, depth).value_or(Json());
}

bool ProfileMembers::present(Key key) const
{
    return !std::holds_alternative<std::monostate>(m_values[key]);
}

std::optional<QString> ProfileMembers::text(Key key) const
{
    const Value& value = m_values[key];
    if (const auto* json = std::get_if<const Json*>(&value))
        return JsonText::textOf(**json);
    if (const auto* element = std::get_if<Element>(&value)) {
        std::string_view string;
        // A string is read straight from the document without building anything; every other value
        // is built and then given its textOf form.
        if (element->value.get(string) == simdjson::SUCCESS)
            return JsonText::stringText(string);
        const Json built = element->build();
        // A null here can only come from a container beyond the bound that was dropped, since a
        // null member never gets a slot.
        if (built.is_null())
            return std::nullopt;
        return JsonText::textOf(built);
    }
    return std::nullopt;
}

bool ProfileMembers::isFalse(Key key) const
{
    const Value& value = m_values[key];
    if (const auto* json = std::get_if<const Json*>(&value))
        return (*json)->is_boolean() && !(*json)->get<bool>();
    if (const auto* element = std::get_if<Element>(&value)) {
        // flag starts true, so a value that is not a boolean never reads as false.
        bool flag = true;
        return element->value.get(flag) == simdjson::SUCCESS && !flag;
    }
    return false;
}

std::optional<Json> ProfileMembers::object(Key key) const
{
    const Value& value = m_values[key];
    if (const auto* json = std::get_if<const Json*>(&value))
        return (*json)->is_object() ? std::optional<Json>(**json) : std::nullopt;
    if (const auto* element = std::get_if<Element>(&value)) {
        if (element->value.is_object())
            return element->build();
    }
    return std::nullopt;
}
