#include "model/settings_reader.h"

#include "model/json_reader.h"
#include "model/profile_members.h"

namespace SettingsReader {

namespace {

using JsonReader::Element;

// Values nested deeper than this are dropped, as JsonText::parse drops them.
const JsonReader::Options options{.maxDepth = JsonText::kMaxNestingDepth, .beyond = JsonReader::Beyond::Drop};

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
    // A server object sits at depth 3, in "profiles" in the top-level object.
    std::optional<QList<VlessProfile>> profiles;
    simdjson::dom::array elements;
    if (profileArray && profileArray->get(elements) == simdjson::SUCCESS) {
        profiles.emplace();
        profiles->reserve(static_cast<qsizetype>(elements.size()));
        for (const Element element : elements) {
            simdjson::dom::object object;
            if (element.get(object) == simdjson::SUCCESS)
                profiles->append(VlessProfile::fromMembers(ProfileMembers::of(object, 3, options)));
        }
    }
    return AppSettings::fromJson(settings, std::move(profiles));
}

} // namespace SettingsReader
