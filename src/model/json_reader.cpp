#include "model/json_reader.h"

#include <QStringEncoder>
#include <simdjson.h>
#include <utility>

namespace JsonReader {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Hands a parsed simdjson document to the handler. The recursion goes only as deep as
// the handler reads, and never deeper than simdjson's own bound of 1024 levels.
void replay(simdjson::dom::element element, Handler& handler)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT:
        if (handler.startObject() == Next::Skip)
            return;
        for (const simdjson::dom::key_value_pair member : element.get_object().value_unsafe()) {
            if (handler.key(member.key) == Next::Read)
                replay(member.value, handler);
        }
        handler.endObject();
        return;
    case Type::ARRAY:
        if (handler.startArray() == Next::Skip)
            return;
        for (const simdjson::dom::element item : element.get_array().value_unsafe())
            replay(item, handler);
        handler.endArray();
        return;
    case Type::STRING:
        handler.string(element.get_string().value_unsafe());
        return;
    case Type::INT64:
        if (const std::int64_t number = element.get_int64().value_unsafe(); number >= 0)
            handler.unsignedInteger(static_cast<std::uint64_t>(number));
        else
            handler.integer(number);
        return;
    case Type::UINT64:
        handler.unsignedInteger(element.get_uint64().value_unsafe());
        return;
    case Type::DOUBLE:
        // simdjson rounds as correctly as nlohmann's strtod: the same doubles.
        handler.floating(element.get_double().value_unsafe());
        return;
    case Type::BOOL:
        handler.boolean(element.get_bool().value_unsafe());
        return;
    case Type::NULL_VALUE:
        handler.null();
        return;
    }
}

// nlohmann's parser events for a handler: a skipped value is counted through instead
// of being reported.
class NlohmannEvents final : public nlohmann::json_sax<Json> {
public:
    explicit NlohmannEvents(Handler& handler)
        : m_handler(handler)
    {
    }

    bool null() override
    {
        if (reported())
            m_handler.null();
        return true;
    }
    bool boolean(bool value) override
    {
        if (reported())
            m_handler.boolean(value);
        return true;
    }
    bool number_integer(number_integer_t value) override
    {
        if (reported())
            m_handler.integer(value);
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (reported())
            m_handler.unsignedInteger(value);
        return true;
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        if (reported())
            m_handler.floating(value);
        return true;
    }
    bool string(string_t& text) override
    {
        if (reported())
            m_handler.string(text);
        return true;
    }
    bool binary(binary_t&) override { return false; } // not part of JSON text

    bool key(string_t& name) override
    {
        if (m_skipping == 0)
            m_skipNext = m_handler.key(name) == Next::Skip;
        return true;
    }

    bool start_object(std::size_t) override
    {
        open([this] { return m_handler.startObject(); });
        return true;
    }
    bool start_array(std::size_t) override
    {
        open([this] { return m_handler.startArray(); });
        return true;
    }
    bool end_object() override
    {
        if (m_skipping > 0)
            --m_skipping;
        else
            m_handler.endObject();
        return true;
    }
    bool end_array() override
    {
        if (m_skipping > 0)
            --m_skipping;
        else
            m_handler.endArray();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    bool reported() { return m_skipping == 0 && !std::exchange(m_skipNext, false); }

    template <typename Start> void open(Start start)
    {
        if (m_skipping > 0 || std::exchange(m_skipNext, false) || start() == Next::Skip)
            ++m_skipping;
    }

    Handler& m_handler;
    std::size_t m_skipping = 0; // depth inside a skipped container
    bool m_skipNext = false;    // the value of the last key is skipped
};

// padded: the bytes are followed by simdjson::SIMDJSON_PADDING readable bytes, so that
// simdjson need not copy them.
bool readUtf8(std::string_view bytes, bool padded, Handler& handler)
{
    // nlohmann's parser skips one byte-order mark before the document; simdjson does not.
    std::string_view document = bytes;
    if (document.starts_with(byteOrderMark))
        document.remove_prefix(byteOrderMark.size());
    {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(document.data(), document.size(), !padded).get(root) == simdjson::SUCCESS) {
            replay(root, handler);
            return true;
        }
    }
    NlohmannEvents events(handler);
    return Json::sax_parse(bytes.begin(), bytes.end(), &events);
}

} // namespace

bool read(QByteArrayView bytes, Handler& handler)
{
    return readUtf8(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())), false, handler);
}

bool read(QStringView text, Handler& handler)
{
    // Encoded straight into a buffer with room for simdjson to read ahead, so that the
    // text is copied once. A lone surrogate becomes "?", as in QString::toUtf8.
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray bytes(encoder.requiredSpace(text.size()) + qsizetype(simdjson::SIMDJSON_PADDING),
                     Qt::Uninitialized);
    const char* end = encoder.appendToBuffer(bytes.data(), text);
    return readUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(end - bytes.constData())),
                    true, handler);
}

ValueBuilder::ValueBuilder(Options options)
    : m_options(options)
{
}

void ValueBuilder::begin(Json& target, int depth)
{
    m_target = &target;
    m_depth = depth;
    m_stack.clear();
    m_slot = nullptr;
    m_wholeFrom = 0;
    m_subtreeNext = false;
}

// Puts a value where the next one goes: the target, the slot of the last key, or the
// end of an array.
Json* ValueBuilder::place(Json&& value)
{
    if (m_stack.empty()) {
        *m_target = std::move(value);
        return m_target;
    }
    Json& container = *m_stack.back();
    if (container.is_array()) {
        auto& elements = container.get_ref<Json::array_t&>();
        elements.push_back(std::move(value));
        return &elements.back();
    }
    *m_slot = std::move(value);
    return m_slot;
}

void ValueBuilder::scalar(Json&& value)
{
    m_subtreeNext = false;
    place(std::move(value));
    if (m_stack.empty())
        m_target = nullptr;
}

void ValueBuilder::null()
{
    scalar(Json());
}

void ValueBuilder::boolean(bool value)
{
    scalar(Json(value));
}

void ValueBuilder::integer(std::int64_t value)
{
    scalar(Json(value));
}

void ValueBuilder::unsignedInteger(std::uint64_t value)
{
    scalar(Json(value));
}

void ValueBuilder::floating(double value)
{
    scalar(Json(value));
}

void ValueBuilder::string(std::string_view text)
{
    scalar(Json(std::string(text)));
}

Next ValueBuilder::key(std::string_view name)
{
    if (m_options.filter && m_wholeFrom == 0) {
        const Keep keep = m_options.filter(name);
        if (keep == Keep::Drop)
            return Next::Skip;
        m_subtreeNext = keep == Keep::Subtree;
    }
    // A repeated name keeps its first place; its value is replaced.
    auto& members = m_stack.back()->get_ref<Json::object_t&>();
    for (auto& member : members) {
        if (member.first == name) {
            m_slot = &member.second;
            return Next::Read;
        }
    }
    members.emplace_back(std::string(name), Json());
    m_slot = &members.back().second;
    return Next::Read;
}

Next ValueBuilder::open(Json::value_t type)
{
    const bool subtree = std::exchange(m_subtreeNext, false);
    if (m_depth + static_cast<int>(m_stack.size()) >= m_options.maxDepth) {
        if (m_options.beyond == Beyond::Mark) {
            place(Json::binary({}));
            m_cut = true;
        } else if (m_stack.empty()) {
            *m_target = Json();
        } else if (m_stack.back()->is_object()) {
            auto& members = m_stack.back()->get_ref<Json::object_t&>();
            for (auto it = members.begin(); it != members.end(); ++it) {
                if (&it->second == m_slot) {
                    members.erase(it);
                    break;
                }
            }
            m_slot = nullptr;
        }
        if (m_stack.empty())
            m_target = nullptr;
        return Next::Skip;
    }
    m_stack.push_back(place(Json(type)));
    if (subtree && m_wholeFrom == 0)
        m_wholeFrom = m_stack.size();
    return Next::Read;
}

void ValueBuilder::close()
{
    if (m_wholeFrom == m_stack.size())
        m_wholeFrom = 0;
    m_stack.pop_back();
    if (m_stack.empty())
        m_target = nullptr;
}

Next ValueBuilder::startObject()
{
    return open(Json::value_t::object);
}

Next ValueBuilder::startArray()
{
    return open(Json::value_t::array);
}

void ValueBuilder::endObject()
{
    close();
}

void ValueBuilder::endArray()
{
    close();
}

namespace {

template <typename Input> std::optional<Document> parseInput(Input input, Options options)
{
    Document document;
    ValueBuilder builder(options);
    builder.begin(document.root);
    if (!read(input, builder))
        return std::nullopt;
    document.cut = builder.cut();
    return document;
}

} // namespace

std::optional<Document> parse(QByteArrayView bytes, Options options)
{
    return parseInput(bytes, options);
}

std::optional<Document> parse(QStringView text, Options options)
{
    return parseInput(text, options);
}

bool isCut(const Json& value)
{
    return value.is_binary();
}

bool containsCut(const Json& value)
{
    // A built document is no deeper than its bound, so this recursion is bounded.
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

} // namespace JsonReader
