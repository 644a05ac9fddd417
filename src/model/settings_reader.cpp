#include "model/settings_reader.h"

#include "model/profile_members.h"

#include <simdjson.h>

namespace SettingsReader {

namespace {

// Builds JSON values from parser events like nlohmann's own tree builder, with three
// differences: the "profiles" member of the top-level object is not stored but turned
// into records element by element, a top-level value that is not an object stops the
// parse, and containers nested deeper than the reader's bound are left out. Of a server
// object only the members the record is made from are kept, each in its own slot.
//
// Text from the parser is copied, never moved: the parser reuses its buffer for the next
// token, and taking it would make the parser grow a new one for every string.
class Reader : public nlohmann::json_sax<Json> {
public:
    Json root;
    std::optional<QList<VlessProfile>> profiles;

    bool null() override { return value(Json()); }
    bool boolean(bool flag) override { return value(Json(flag)); }
    bool number_integer(number_integer_t number) override { return value(Json(number)); }
    bool number_unsigned(number_unsigned_t number) override { return value(Json(number)); }
    bool number_float(number_float_t number, const string_t&) override { return value(Json(number)); }
    bool string(string_t& text) override { return value(Json(text)); }
    bool binary(binary_t& bytes) override { return value(Json::binary(std::move(bytes))); }

    bool key(string_t& name) override
    {
        if (m_skipping > 0)
            return true;
        if (m_inElement && m_depth == 3)
            m_memberKey = ProfileMembers::keyOf(name);
        else
            m_key.assign(name);
        return true;
    }

    bool start_object(std::size_t) override { return open(Json::value_t::object); }
    bool start_array(std::size_t) override { return open(Json::value_t::array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    enum class Place { Root, Member, Profiles, ProfileElement, ProfileMember, Skip, Normal };

    // Where a value that starts now belongs.
    Place placeOfNewValue() const
    {
        if (m_skipping > 0)
            return Place::Skip;
        if (m_depth == 0)
            return Place::Root;
        if (m_depth == 1)
            return m_key == "profiles" ? Place::Profiles : Place::Member;
        if (m_depth == 2 && m_inProfiles)
            return Place::ProfileElement;
        if (m_depth == 3 && m_inElement)
            return m_memberKey ? Place::ProfileMember : Place::Skip;
        return Place::Normal;
    }

    // Puts a finished value into the container being built and returns its slot.
    Json* place(Json&& value)
    {
        Json& container = *m_stack.back();
        if (container.is_object()) {
            Json& slot = container[m_key];
            slot = std::move(value);
            return &slot;
        }
        container.push_back(std::move(value));
        return &container.back();
    }

    bool value(Json&& scalar)
    {
        switch (placeOfNewValue()) {
        case Place::Root:
            return false; // the top level must be an object
        case Place::Profiles:
            profiles.reset(); // a later "profiles" replaces an earlier one
            return true;
        case Place::ProfileElement: // only objects become records
        case Place::Skip:
            return true;
        case Place::ProfileMember:
            slot() = std::move(scalar);
            return true;
        case Place::Member:
        case Place::Normal:
            place(std::move(scalar));
            return true;
        }
        return true;
    }

    bool open(Json::value_t type)
    {
        const Place where = placeOfNewValue();
        ++m_depth;
        if (where == Place::Skip || m_depth > kMaxDepth) {
            // A dropped member leaves no trace, as in the tree reader.
            if (where == Place::ProfileMember)
                slot() = Json();
            else if ((where == Place::Member || where == Place::Normal) && m_stack.back()->is_object())
                m_stack.back()->erase(m_key);
            ++m_skipping;
            return true;
        }
        switch (where) {
        case Place::Root:
            if (type != Json::value_t::object)
                return false;
            root = Json(Json::value_t::object);
            m_stack.push_back(&root);
            return true;
        case Place::Profiles:
            profiles.reset();
            if (type != Json::value_t::array) {
                ++m_skipping;
                return true;
            }
            profiles.emplace();
            m_inProfiles = true;
            return true;
        case Place::ProfileElement:
            if (type != Json::value_t::object) {
                ++m_skipping;
                return true;
            }
            for (Json& value : m_slots)
                value = Json();
            m_inElement = true;
            return true;
        case Place::ProfileMember:
            slot() = Json(type);
            m_stack.push_back(&slot());
            return true;
        case Place::Member:
        case Place::Normal:
            m_stack.push_back(place(Json(type)));
            return true;
        case Place::Skip:
            break;
        }
        return true;
    }

    bool close()
    {
        --m_depth;
        if (m_skipping > 0) {
            --m_skipping;
            return true;
        }
        if (m_depth == 1 && m_inProfiles) {
            // The end of the "profiles" array itself.
            m_inProfiles = false;
            return true;
        }
        if (m_depth == 2 && m_inElement) {
            m_inElement = false;
            ProfileMembers members;
            for (std::size_t key = 0; key < m_slots.size(); ++key)
                members.set(static_cast<ProfileMembers::Key>(key), &m_slots[key]);
            profiles->append(VlessProfile::fromMembers(members));
            return true;
        }
        m_stack.pop_back();
        return true;
    }

    Json& slot() { return m_slots[*m_memberKey]; }

    // Containers this deep are dropped, as JsonText::parse drops them.
    static constexpr int kMaxDepth = JsonText::kMaxNestingDepth;

    std::vector<Json*> m_stack;
    std::string m_key;
    std::array<Json, ProfileMembers::KeyCount> m_slots;
    std::optional<ProfileMembers::Key> m_memberKey;
    int m_depth = 0;
    int m_skipping = 0;
    bool m_inProfiles = false;
    bool m_inElement = false;
};

// Gives the reader the events of a parsed value in document order, as nlohmann's parser
// would; false when the reader stops. nlohmann reports an integer without a minus sign
// as unsigned, and simdjson's doubles are the same correctly rounded values.
bool replay(simdjson::dom::element element, Reader& reader)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT:
        if (!reader.start_object(std::size_t(-1)))
            return false;
        for (const simdjson::dom::key_value_pair member : simdjson::dom::object(element)) {
            std::string key(member.key);
            if (!reader.key(key) || !replay(member.value, reader))
                return false;
        }
        return reader.end_object();
    case Type::ARRAY:
        if (!reader.start_array(std::size_t(-1)))
            return false;
        for (const simdjson::dom::element item : simdjson::dom::array(element)) {
            if (!replay(item, reader))
                return false;
        }
        return reader.end_array();
    case Type::STRING: {
        std::string text(element.get_string().value_unsafe());
        return reader.string(text);
    }
    case Type::INT64: {
        const std::int64_t number = element.get_int64().value_unsafe();
        return number >= 0 ? reader.number_unsigned(static_cast<std::uint64_t>(number))
                           : reader.number_integer(number);
    }
    case Type::UINT64:
        return reader.number_unsigned(element.get_uint64().value_unsafe());
    case Type::DOUBLE:
        return reader.number_float(element.get_double().value_unsafe(), {});
    case Type::BOOL:
        return reader.boolean(element.get_bool().value_unsafe());
    case Type::NULL_VALUE:
        return reader.null();
    }
    return false;
}

AppSettings settingsOf(Reader& reader)
{
    return AppSettings::fromJson(reader.root, std::move(reader.profiles));
}

} // namespace

std::optional<AppSettings> read(const QByteArray& bytes)
{
    // simdjson reads the file many times faster than nlohmann's parser and is as strict.
    // What it refuses goes through nlohmann's parser, which decides: damaged files, a
    // byte-order mark, numbers beyond 64 bits, nesting deeper than simdjson follows.
    {
        simdjson::dom::parser parser;
        simdjson::dom::element document;
        if (parser.parse(bytes.constData(), static_cast<std::size_t>(bytes.size())).get(document) ==
            simdjson::SUCCESS) {
            Reader reader;
            if (!replay(document, reader))
                return std::nullopt;
            return settingsOf(reader);
        }
    }
    Reader reader;
    if (!Json::sax_parse(bytes.cbegin(), bytes.cend(), &reader))
        return std::nullopt;
    return settingsOf(reader);
}

} // namespace SettingsReader
