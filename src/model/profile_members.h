#pragma once

// The members of a stored server object that VlessProfile::fromJson reads, found in one
// pass over the object, either a JSON tree or an object of a parsed document. A reader
// of settings.json keeps just these, instead of building the whole object first.

#include "model/json.h"
#include "model/json_reader.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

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
        SpiderX,
        XhttpPath,
        XhttpHost,
        XhttpMode,
        RealityEnabled,
        TlsEnabled,
        Fingerprint,
        Alpn,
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
    // The members of an object of a parsed document, the object itself at the given
    // depth; a member's value is built, within the options' bound, only when it is not
    // plain text. The document must outlive them.
    static ProfileMembers of(simdjson::dom::object object, int depth, const JsonReader::Options& options);

    // Missing or null members are absent.
    bool present(Key key) const;
    // The member's text form, as JsonText::textOf gives it; nothing when absent.
    std::optional<QString> text(Key key) const;
    // The member is the JSON boolean false.
    bool isFalse(Key key) const;
    // A copy of the member when it is an object.
    std::optional<Json> object(Key key) const;

private:
    // A member of a parsed document, with what building it takes.
    struct Element {
        JsonReader::Element value;
        int depth; // of the object that holds it
        const JsonReader::Options* options;
        Json build() const;
    };
    using Value = std::variant<std::monostate, const Json*, Element>;

    std::array<Value, KeyCount> m_values{};
};
