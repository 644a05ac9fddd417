#pragma once

// The members of a stored server object that VlessProfile::fromJson reads. A reader that
// meets the members of an object one at a time keeps just these, instead of building
// the whole object first.

#include "model/json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

class ProfileMembers {
public:
    enum Key : std::uint8_t {
        Name,
        Server,
        Port,
        Uuid,
        Flow,
        Network,
        Security,
        TcpSettings,
        ServerName,
        PublicKey,
        ShortId,
        XhttpPath,
        RealityEnabled,
        TlsEnabled,
        Fingerprint,
        SniffEnabled,
        Source,
        SubscriptionGroupId,
        SubscriptionId, // the name older files used for the group
        KeyCount
    };

    // The key a member name stands for, or nothing when the conversion ignores it.
    static std::optional<Key> keyOf(std::string_view name);

    // The members of a JSON object; nothing is copied, so the object must outlive them.
    static ProfileMembers of(const Json& object);

    void set(Key key, const Json* value) { m_values[key] = value; }

    // The member's value, or nullptr when it is missing or null.
    const Json* get(Key key) const
    {
        const Json* value = m_values[key];
        return value && !value->is_null() ? value : nullptr;
    }

private:
    std::array<const Json*, KeyCount> m_values{};
};
