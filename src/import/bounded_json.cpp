#include "import/bounded_json.h"

#include <utility>
#include <vector>

namespace BoundedJson {

namespace {

// Builds the document from the parser's events, as the library's own builder does
// (a repeated member keeps its first place and takes the last value), but stops
// building below the bound.
class Builder : public nlohmann::json_sax<Json> {
public:
    Builder(int depthBound, MemberFilter filter)
        : m_bound(depthBound)
        , m_filter(filter)
    {
    }

    Document take() { return Document{std::move(m_root), m_cut}; }

    bool null() override { return place(Json(nullptr)); }
    bool boolean(bool value) override { return place(Json(value)); }
    bool number_integer(number_integer_t value) override { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return place(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return place(Json(value)); }
    bool string(string_t& value) override { return place(Json(std::move(value))); }
    bool binary(binary_t& value) override { return place(Json::binary(std::move(value))); }

    bool key(string_t& name) override
    {
        if (m_skipped > 0)
            return true;
        if (m_filter && m_wholeFrom < 0) {
            const Keep keep = m_filter(name);
            if (keep == Keep::Drop) {
                m_dropNext = true;
                return true;
            }
            m_subtreeNext = keep == Keep::Subtree;
        }
        m_slot = &(*m_stack.back())[name];
        return true;
    }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    // Where the next value goes: the root, the slot of the last key, or the end of an array.
    Json* placeValue(Json value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& container = *m_stack.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *m_slot = std::move(value);
        return m_slot;
    }

    bool place(Json value)
    {
        m_subtreeNext = false;
        if (m_skipped == 0 && !std::exchange(m_dropNext, false))
            placeValue(std::move(value));
        return true;
    }

    bool open(Json container)
    {
        if (m_skipped > 0) {
            ++m_skipped;
            return true;
        }
        if (std::exchange(m_dropNext, false)) {
            m_skipped = 1;
            return true;
        }
        if (static_cast<int>(m_stack.size()) >= m_bound) {
            placeValue(Json::binary({}));
            m_cut = true;
            m_skipped = 1;
            m_subtreeNext = false;
            return true;
        }
        m_stack.push_back(placeValue(std::move(container)));
        if (std::exchange(m_subtreeNext, false) && m_wholeFrom < 0)
            m_wholeFrom = static_cast<long long>(m_stack.size());
        return true;
    }

    bool close()
    {
        if (m_skipped > 0) {
            --m_skipped;
            return true;
        }
        if (m_wholeFrom == static_cast<long long>(m_stack.size()))
            m_wholeFrom = -1;
        m_stack.pop_back();
        return true;
    }

    int m_bound;
    Json m_root;
    std::vector<Json*> m_stack;
    Json* m_slot = nullptr;
    MemberFilter m_filter;
    long long m_skipped = 0;    // depth inside a container that is not built
    long long m_wholeFrom = -1; // stack size at which a kept subtree began
    bool m_dropNext = false;    // the value of the last key is not built
    bool m_subtreeNext = false; // the value of the last key is kept whole
    bool m_cut = false;
};

} // namespace

std::optional<Document> parse(QStringView text, int depthBound, MemberFilter filter)
{
    Builder builder(depthBound, filter);
    const auto* first = reinterpret_cast<const char16_t*>(text.utf16());
    if (!Json::sax_parse(first, first + text.size(), &builder))
        return std::nullopt;
    return builder.take();
}

bool isCut(const Json& value)
{
    return value.is_binary();
}

bool containsCut(const Json& value)
{
    // The document is at most maxDepth deep, so this recursion is bounded.
    if (value.is_binary())
        return true;
    if (value.is_structured()) {
        for (const Json& element : value) {
            if (containsCut(element))
                return true;
        }
    }
    return false;
}

} // namespace BoundedJson
