#include "model/json_reader.h"

#include <QStringEncoder>
#include <algorithm>

namespace JsonReader {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The document nlohmann's parser reads, written in a form that simdjson takes: an
// integer beyond 64 bits as the double nlohmann makes of it (its shortest round-trip
// form, always with a point or an exponent, so simdjson reads the same double back), and
// a container beyond every reader's bound as an empty one of its kind. Strings and
// names are written as they were decoded, repeated names and member order as they came.
class Normalizer final : public nlohmann::json_sax<Json> {
public:
    QByteArray take() { return m_out.take(); }

    bool null() override { return scalar(Json()); }
    bool boolean(bool value) override { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
    bool string(string_t& text) override
    {
        if (m_skipping == 0)
            m_out.utf8Value(text);
        return true;
    }
    bool binary(binary_t&) override { return false; } // not part of JSON text

    bool key(string_t& name) override
    {
        if (m_skipping == 0)
            m_out.key(name);
        return true;
    }

    bool start_object(std::size_t) override
    {
        open(true);
        return true;
    }
    bool start_array(std::size_t) override
    {
        open(false);
        return true;
    }
    bool end_object() override
    {
        close(true);
        return true;
    }
    bool end_array() override
    {
        close(false);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    bool scalar(const Json& value)
    {
        if (m_skipping == 0)
            m_out.value(value);
        return true;
    }

    void open(bool object)
    {
        if (m_skipping > 0) {
            ++m_skipping;
            return;
        }
        if (m_depth == maxBound) {
            ++m_skipping;
            object ? m_out.beginObject() : m_out.beginArray();
            object ? m_out.endObject() : m_out.endArray();
            return;
        }
        ++m_depth;
        object ? m_out.beginObject() : m_out.beginArray();
    }

    void close(bool object)
    {
        if (m_skipping > 0) {
            --m_skipping;
            return;
        }
        --m_depth;
        object ? m_out.endObject() : m_out.endArray();
    }

    JsonText::Writer m_out{JsonText::Writer::Form::Compact};
    int m_depth = 0;            // containers written and open
    std::size_t m_skipping = 0; // depth inside a container that is not written
};

} // namespace

// padded: the bytes are followed by simdjson::SIMDJSON_PADDING readable bytes, so that
// simdjson need not copy them. The document keeps no reference to the bytes.
std::optional<Parsed> Parsed::readUtf8(std::string_view bytes, bool padded)
{
    Parsed parsed;
    parsed.m_parser = std::make_unique<simdjson::dom::parser>();
    // nlohmann's parser skips one byte-order mark before the document; simdjson does not.
    std::string_view document = bytes;
    if (document.starts_with(byteOrderMark))
        document.remove_prefix(byteOrderMark.size());
    // No document at all; simdjson would copy from the null pointer of an empty view.
    if (document.empty())
        return std::nullopt;
    if (parsed.m_parser->parse(document.data(), document.size(), !padded).get(parsed.m_root) ==
        simdjson::SUCCESS)
        return parsed;

    // nlohmann's parser takes a NUL byte for the end of the input and would accept the
    // value before it; no JSON text holds a raw NUL, inside a string or out of one.
    if (bytes.find('\0') != std::string_view::npos)
        return std::nullopt;
    Normalizer normalizer;
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &normalizer))
        return std::nullopt;
    const QByteArray normal = normalizer.take();
    if (parsed.m_parser->parse(normal.constData(), static_cast<std::size_t>(normal.size()))
            .get(parsed.m_root) != simdjson::SUCCESS)
        return std::nullopt;
    return parsed;
}

std::optional<Parsed> Parsed::read(QByteArrayView bytes)
{
    return readUtf8(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())), false);
}

std::optional<Parsed> Parsed::read(QStringView text)
{
    // Encoded straight into a buffer with room for simdjson to read ahead, so that the
    // text is copied once. A lone surrogate becomes "?", as in QString::toUtf8.
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray bytes(encoder.requiredSpace(text.size()) + qsizetype(simdjson::SIMDJSON_PADDING),
                     Qt::Uninitialized);
    const char* end = encoder.appendToBuffer(bytes.data(), text);
    return readUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(end - bytes.constData())),
                    true);
}

Builder::Builder(Options options)
    : m_options(options)
{
    Q_ASSERT(options.maxDepth <= maxBound);
}

std::optional<Json> Builder::build(Element element, int depth)
{
    return value(element, depth, false);
}

void Builder::setMember(Json& object, std::string_view key, Element value, int depth)
{
    member(object, key, value, depth, false);
}

// depth: how deep the element's container sits; the element itself is one deeper.
std::optional<Json> Builder::value(Element element, int depth, bool whole)
{
    using Type = simdjson::dom::element_type;
    const bool sized = whole || !m_options.filter; // every member is kept: the size is known
    switch (element.type()) {
    case Type::OBJECT: {
        if (depth >= m_options.maxDepth)
            break;
        const simdjson::dom::object members(element);
        Json object(Json::value_t::object);
        if (sized)
            object.get_ref<Json::object_t&>().reserve(members.size());
        for (const simdjson::dom::key_value_pair member : members)
            this->member(object, member.key, member.value, depth + 1, whole);
        return object;
    }
    case Type::ARRAY: {
        if (depth >= m_options.maxDepth)
            break;
        const simdjson::dom::array items(element);
        Json array(Json::value_t::array);
        auto& elements = array.get_ref<Json::array_t&>();
        if (sized)
            elements.reserve(items.size());
        for (const Element item : items) {
            if (std::optional<Json> built = value(item, depth + 1, whole))
                elements.push_back(std::move(*built));
        }
        return array;
    }
    case Type::STRING:
        return Json(std::string(element.get_string().value_unsafe()));
    case Type::INT64:
        // nlohmann's parser makes an integer without a minus sign unsigned.
        if (const std::int64_t number = element.get_int64().value_unsafe(); number >= 0)
            return Json(static_cast<std::uint64_t>(number));
        else
            return Json(number);
    case Type::UINT64:
        return Json(element.get_uint64().value_unsafe());
    case Type::DOUBLE:
        // simdjson rounds as correctly as nlohmann's strtod: the same doubles.
        return Json(element.get_double().value_unsafe());
    case Type::BOOL:
        return Json(element.get_bool().value_unsafe());
    case Type::NULL_VALUE:
        return Json();
    }
    // A container beyond the bound.
    if (m_options.beyond == Beyond::Drop)
        return std::nullopt;
    m_cut = true;
    return Json::binary({});
}

// depth: the object's own depth.
void Builder::member(Json& object, std::string_view key, Element value, int depth, bool whole)
{
    bool keepWhole = whole;
    if (m_options.filter && !whole) {
        const Keep keep = m_options.filter(key);
        if (keep == Keep::Drop)
            return;
        keepWhole = keep == Keep::Subtree;
    }
    std::optional<Json> built = this->value(value, depth, keepWhole);
    auto& members = object.get_ref<Json::object_t&>();
    auto existing = std::find_if(members.begin(), members.end(),
                                 [key](const auto& member) { return member.first == key; });
    if (!built) {
        if (existing != members.end())
            members.erase(existing);
        return;
    }
    if (existing != members.end())
        existing->second = std::move(*built);
    else
        members.emplace_back(std::string(key), std::move(*built));
}

bool isBeyond(Element element, int depth, int maxDepth)
{
    return depth > maxDepth && (element.is_object() || element.is_array());
}

namespace {

template <typename Input> std::optional<Document> parseInput(Input input, Options options)
{
    const std::optional<Parsed> parsed = Parsed::read(input);
    if (!parsed)
        return std::nullopt;
    Builder builder(options);
    Document document;
    document.root = builder.build(parsed->root(), 0).value_or(Json());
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

} // namespace JsonReader
