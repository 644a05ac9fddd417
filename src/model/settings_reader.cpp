#include "model/settings_reader.h"

namespace SettingsReader {

namespace {

// Builds JSON values from parser events like nlohmann's own tree builder, with three
// differences: the "profiles" member of the top-level object is not stored but turned
// into records element by element, a top-level value that is not an object stops the
// parse, and containers nested deeper than the reader's bound are left out.
class Reader : public nlohmann::json_sax<Json> {
public:
    Json root;
    std::optional<QList<VlessProfile>> profiles;

    bool null() override { return value(Json()); }
    bool boolean(bool flag) override { return value(Json(flag)); }
    bool number_integer(number_integer_t number) override { return value(Json(number)); }
    bool number_unsigned(number_unsigned_t number) override { return value(Json(number)); }
    bool number_float(number_float_t number, const string_t&) override { return value(Json(number)); }
    bool string(string_t& text) override { return value(Json(std::move(text))); }
    bool binary(binary_t& bytes) override { return value(Json::binary(std::move(bytes))); }

    bool key(string_t& name) override
    {
        if (m_skipping == 0)
            m_key = std::move(name);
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
    enum class Place { Root, Member, Profiles, ProfileElement, Skip, Normal };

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
            if (where != Place::Skip && where != Place::ProfileElement && where != Place::Profiles &&
                m_stack.back()->is_object())
                m_stack.back()->erase(m_key); // a dropped member leaves no trace, as in the tree reader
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
            m_element = Json(Json::value_t::object);
            m_stack.push_back(&m_element);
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
        m_stack.pop_back();
        if (m_inProfiles && m_depth == 2) {
            profiles->append(VlessProfile::fromJson(m_element));
            m_element = Json();
        }
        return true;
    }

    // Containers this deep are dropped, as JsonText::parse drops them.
    static constexpr int kMaxDepth = JsonText::kMaxNestingDepth;

    std::vector<Json*> m_stack;
    std::string m_key;
    Json m_element;
    int m_depth = 0;
    int m_skipping = 0;
    bool m_inProfiles = false;
};

} // namespace

std::optional<AppSettings> read(const QByteArray& bytes)
{
    Reader reader;
    if (!Json::sax_parse(bytes.cbegin(), bytes.cend(), &reader))
        return std::nullopt;
    return AppSettings::fromJson(reader.root, std::move(reader.profiles));
}

} // namespace SettingsReader
