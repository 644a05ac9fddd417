#include "model/settings_reader.h"

#include "model/json_reader.h"
#include "model/profile_members.h"

#include <array>

namespace SettingsReader {

namespace {

using JsonReader::Next;

// Reads the levels of settings.json that it knows: the top-level object, its "profiles"
// array and the server objects in it. Every other value, and each member of a server
// object that the record is made from, is built by the value builder into its place.
// Values nested deeper than JsonText::kMaxNestingDepth are dropped, as JsonText::parse
// drops them.
class Reader final : public JsonReader::Handler {
public:
    Json root;
    std::optional<QList<VlessProfile>> profiles;
    bool isObject = false;

    void null() override
    {
        if (m_value.done())
            scalar();
        else
            m_value.null();
    }
    void boolean(bool value) override
    {
        if (m_value.done())
            scalar();
        else
            m_value.boolean(value);
    }
    void integer(std::int64_t value) override
    {
        if (m_value.done())
            scalar();
        else
            m_value.integer(value);
    }
    void unsignedInteger(std::uint64_t value) override
    {
        if (m_value.done())
            scalar();
        else
            m_value.unsignedInteger(value);
    }
    void floating(double value) override
    {
        if (m_value.done())
            scalar();
        else
            m_value.floating(value);
    }
    void string(std::string_view text) override
    {
        if (m_value.done())
            scalar();
        else
            m_value.string(text);
    }

    Next key(std::string_view name) override
    {
        if (!m_value.done())
            return m_value.key(name);
        if (m_level == Level::Settings) {
            if (name == "profiles")
                return Next::Read;
            m_value.begin(memberSlot(name), 1);
            return Next::Read;
        }
        // A member of a server object: only those the record is made from are read.
        const std::optional<ProfileMembers::Key> member = ProfileMembers::keyOf(name);
        if (!member)
            return Next::Skip;
        m_value.begin(m_slots[*member], 3);
        return Next::Read;
    }

    Next startObject() override
    {
        if (!m_value.done())
            return m_value.startObject();
        switch (m_level) {
        case Level::Document:
            root = Json(Json::value_t::object);
            isObject = true;
            m_level = Level::Settings;
            return Next::Read;
        case Level::Settings: // "profiles" that is not an array
            profiles.reset();
            return Next::Skip;
        case Level::Profiles:
            for (Json& value : m_slots)
                value = Json();
            m_level = Level::Profile;
            return Next::Read;
        case Level::Profile:
            break;
        }
        return Next::Skip;
    }

    Next startArray() override
    {
        if (!m_value.done())
            return m_value.startArray();
        if (m_level == Level::Settings) {
            // A later "profiles" replaces an earlier one.
            profiles.emplace();
            m_level = Level::Profiles;
            return Next::Read;
        }
        // A top level that is not an object, or an array in "profiles": neither is read.
        return Next::Skip;
    }

    void endObject() override
    {
        if (!m_value.done()) {
            m_value.endObject();
            return;
        }
        if (m_level == Level::Profile) {
            ProfileMembers members;
            for (std::size_t key = 0; key < m_slots.size(); ++key)
                members.set(static_cast<ProfileMembers::Key>(key), &m_slots[key]);
            profiles->append(VlessProfile::fromMembers(members));
            m_level = Level::Profiles;
        } else {
            m_level = Level::Document;
        }
    }

    void endArray() override
    {
        if (!m_value.done())
            m_value.endArray();
        else
            m_level = Level::Settings; // the end of "profiles"
    }

private:
    enum class Level { Document, Settings, Profiles, Profile };

    // A scalar where this reader itself reads: "profiles" that is not an array, an
    // element of "profiles" that is not an object (dropped), or a top level that is not
    // an object. Every other top-level member is the value builder's.
    void scalar()
    {
        if (m_level == Level::Settings)
            profiles.reset();
    }

    // A top-level member: a repeated name keeps its first place and takes the last value.
    Json& memberSlot(std::string_view name)
    {
        auto& members = root.get_ref<Json::object_t&>();
        for (auto& member : members) {
            if (member.first == name)
                return member.second;
        }
        members.emplace_back(std::string(name), Json());
        return members.back().second;
    }

    JsonReader::ValueBuilder m_value{
        {.maxDepth = JsonText::kMaxNestingDepth, .beyond = JsonReader::Beyond::Drop}};
    std::array<Json, ProfileMembers::KeyCount> m_slots;
    Level m_level = Level::Document;
};

} // namespace

std::optional<AppSettings> read(const QByteArray& bytes)
{
    Reader reader;
    if (!JsonReader::read(bytes, reader) || !reader.isObject)
        return std::nullopt;
    return AppSettings::fromJson(reader.root, std::move(reader.profiles));
}

} // namespace SettingsReader
