#include "model/profile_members.h"

namespace {

// In the order settings.json stores them, which is also the order of the keys.
constexpr std::array<std::string_view, ProfileMembers::KeyCount> kNames = {"name",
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
                                                                           "xhttp_path",
                                                                           "reality_enabled",
                                                                           "tls_enabled",
                                                                           "fingerprint",
                                                                           "sniff_enabled",
                                                                           "source",
                                                                           "subscription_group_id",
                                                                           "subscription_id"};

} // namespace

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
    for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
        if (const std::optional<Key> key = keyOf(name))
            members.set(*key, &value);
    }
    return members;
}
