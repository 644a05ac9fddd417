#include "model/settings_reader.h"

#include "model/json_reader.h"
#include "model/profile_members.h"

#include <array>

namespace SettingsReader {

namespace {

using JsonReader::Element;

// Values nested deeper than this are dropped, as JsonText::parse drops them.
const JsonReader::Options options{.maxDepth = JsonText::kMaxNestingDepth, .beyond = JsonReader::Beyond::Drop};

// A server object into a record; of its members only those the record is made from are
// built, each into its own slot (the object sits at depth 3).
VlessProfile profileOf(simdjson::dom::object object, JsonReader::Builder& builder)
{
    std::array<Json, ProfileMembers::KeyCount> values;
    for (const simdjson::dom::key_value_pair member : object) {
        if (const std::optional<ProfileMembers::Key> key = ProfileMembers::keyOf(member.key))
            values[*key] = builder.build(member.value, 3).value_or(Json());
    }
    ProfileMembers members;
    for (std::size_t key = 0; key < values.size(); ++key)
        members.set(static_cast<ProfileMembers::Key>(key), &values[key]);
    return VlessProfile::fromMembers(members);
}

} // namespace

std::optional<AppSettings> read(const QByteArray& bytes)
{
    const std::optional<JsonReader::Parsed> parsed = JsonReader::Parsed::read(bytes);
    simdjson::dom::object top;
    if (!parsed || parsed->root().get(top) != simdjson::SUCCESS)
        return std::nullopt;

    // Every top-level member but "profiles"; of repeated "profiles" the last one counts.
    JsonReader::Builder builder(options);
    Json settings(Json::value_t::object);
    std::optional<Element> profileArray;
    for (const simdjson::dom::key_value_pair member : top) {
        if (member.key == "profiles")
            profileArray = member.value;
        else
            builder.setMember(settings, member.key, member.value, 1);
    }

    // The servers become records one by one: the "profiles" array never exists as a tree.
    std::optional<QList<VlessProfile>> profiles;
    simdjson::dom::array elements;
    if (profileArray && profileArray->get(elements) == simdjson::SUCCESS) {
        profiles.emplace();
        profiles->reserve(static_cast<qsizetype>(elements.size()));
        for (const Element element : elements) {
            simdjson::dom::object object;
            if (element.get(object) == simdjson::SUCCESS)
                profiles->append(profileOf(object, builder));
        }
    }
    return AppSettings::fromJson(settings, std::move(profiles));
}

} // namespace SettingsReader
