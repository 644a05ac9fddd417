#include "model/json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

namespace JsonText {

namespace {

// The client's own serializer: nlohmann's writes one character at a time through a
// virtual call, which is several times slower than appending whole runs of text, and
// saving 5000 servers sits on the path of every settings change.
// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
        const unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        // The lead byte tells how many continuation bytes follow and the smallest code
        // point that needs that many.
        const int continuation = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        const char32_t min = continuation == 3 ? 0x10000 : continuation == 2 ? 0x800 : 0x80;
        if (lead < 0xC2 || lead > 0xF4)
            return false;
        char32_t code = lead & (0x7F >> (continuation + 1));
        if (end - p < continuation)
            return false;
        for (int i = 0; i < continuation; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

// An output buffer whose appends are inlined: the writer makes millions of them for a
// large document, and each QByteArray append is a call into the library.
class Sink {
public:
    Sink& operator+=(char c)
    {
        reserve(1);
        m_data[m_size++] = c;
        return *this;
    }
    template <std::size_t N> Sink& operator+=(const char (&text)[N])
    {
        append(text, N - 1);
        return *this;
    }
    void append(const char* text, qsizetype count)
    {
        reserve(count);
        std::memcpy(m_data + m_size, text, static_cast<std::size_t>(count));
        m_size += count;
    }
    void append(qsizetype count, char c)
    {
        reserve(count);
        std::memset(m_data + m_size, c, static_cast<std::size_t>(count));
        m_size += count;
    }
    QByteArray take()
    {
        m_bytes.truncate(m_size);
        m_data = nullptr;
        m_size = 0;
        return std::move(m_bytes);
    }

private:
    void reserve(qsizetype count)
    {
        if (m_size + count <= m_bytes.size())
            return;
        m_bytes.resize(std::max(2 * m_bytes.size(), m_size + count + 4096));
        m_data = m_bytes.data();
    }

    QByteArray m_bytes;
    char* m_data = nullptr;
    qsizetype m_size = 0;
};

class Writer {
public:
    explicit Writer(int indent)
        : m_indent(indent)
    {
    }

    QByteArray take() { return m_out.take(); }

    void write(const Json& value, int depth)
    {
        switch (value.type()) {
        case Json::value_t::object:
            writeObject(value, depth);
            break;
        case Json::value_t::array:
            writeArray(value, depth);
            break;
        case Json::value_t::string:
            writeString(value.get_ref<const std::string&>());
            break;
        case Json::value_t::boolean:
            if (value.get<bool>())
                m_out += "true";
            else
                m_out += "false";
            break;
        case Json::value_t::number_integer:
            writeNumber(value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            writeNumber(value.get<std::uint64_t>());
            break;
        case Json::value_t::null:
        case Json::value_t::discarded:
            m_out += "null";
            break;
        default: {
            // Floating-point numbers and binary values are rare here; nlohmann knows how
            // to print them round-trip exactly.
            const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
            m_out.append(text.data(), static_cast<qsizetype>(text.size()));
        }
        }
    }

private:
    template <typename Number> void writeNumber(Number number)
    {
        char buffer[24];
        const auto result = std::to_chars(std::begin(buffer), std::end(buffer), number);
        m_out.append(buffer, result.ptr - buffer);
    }

    void newline(int depth)
    {
        if (m_indent < 0)
            return;
        m_out += '\n';
        m_out.append(qsizetype(depth) * m_indent, ' ');
    }

    void writeObject(const Json& object, int depth)
    {
        if (object.empty()) {
            m_out += "{}";
            return;
        }
        m_out += '{';
        bool first = true;
        for (const auto& [key, member] : object.items()) {
            if (!first)
                m_out += ',';
            first = false;
            newline(depth + 1);
            writeString(key);
            if (m_indent < 0)
                m_out += ':';
            else
                m_out += ": ";
            write(member, depth + 1);
        }
        newline(depth);
        m_out += '}';
    }

    void writeArray(const Json& array, int depth)
    {
        if (array.empty()) {
            m_out += "[]";
            return;
        }
        m_out += '[';
        bool first = true;
        for (const Json& element : array) {
            if (!first)
                m_out += ',';
            first = false;
            newline(depth + 1);
            write(element, depth + 1);
        }
        newline(depth);
        m_out += ']';
    }

    // Only the quote, the backslash and control characters are escaped; everything
    // else, Cyrillic included, is written as it is. A broken UTF-8 sequence is never
    // written: such rare text goes through nlohmann's escaping, which replaces it.
    void writeString(const std::string& text)
    {
        if (!isValidUtf8(text)) {
            const std::string escaped = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
            m_out.append(escaped.data(), static_cast<qsizetype>(escaped.size()));
            return;
        }
        m_out += '"';
        const char* run = text.data();
        const char* const end = text.data() + text.size();
        for (const char* p = run; p != end; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            if (byte >= 0x20 && byte != '"' && byte != '\\')
                continue;
            m_out.append(run, p - run);
            run = p + 1;
            switch (byte) {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            case '\b':
                m_out += "\\b";
                break;
            case '\f':
                m_out += "\\f";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            default: {
                static const char hex[] = "0123456789abcdef";
                const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
                m_out.append(escape, sizeof escape);
            }
            }
        }
        m_out.append(run, end - run);
        m_out += '"';
    }

    int m_indent;
    Sink m_out;
};

QByteArray dump(const Json& value, int indent)
{
    Writer writer(indent);
    writer.write(value, 0);
    return writer.take();
}

} // namespace

QByteArray indented(const Json& value)
{
    return dump(value, 2);
}

QByteArray compact(const Json& value)
{
    return dump(value, -1);
}

namespace {

// The deepest nesting of arrays and objects in the text, counting brackets outside
// strings. A cheap scan that spares ordinary documents the slower filtering parser.
int nestingDepth(const QByteArray& bytes)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (const char* p = bytes.cbegin(); p != bytes.cend(); ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\' && p + 1 != bytes.cend())
                ++p;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

std::optional<Json> parse(const QByteArray& bytes)
{
    Json value;
    if (nestingDepth(bytes) <= kMaxNestingDepth) {
        value = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    } else {
        // Containers nested deeper than the bound are left out of the result, so that no
        // later recursive walk, copy or write of the value can run out of stack.
        const Json::parser_callback_t boundDepth = [](int depth, Json::parse_event_t event, Json&) {
            const bool opens =
                event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
            return !(opens && depth >= kMaxNestingDepth);
        };
        value = Json::parse(bytes.cbegin(), bytes.cend(), boundDepth, false);
    }
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool isAbsent(const Json& object, const char* key)
{
    return member(object, key) == nullptr;
}

Json fromQString(const QString& text)
{
    // Most text the client writes is ASCII, which is narrowed in place; anything else
    // goes through the full UTF-8 conversion.
    std::string narrow(static_cast<std::size_t>(text.size()), '\0');
    const QChar* units = text.constData();
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        if (units[i].unicode() >= 0x80)
            return Json(text.toStdString());
        narrow[i] = static_cast<char>(units[i].unicode());
    }
    return Json(std::move(narrow));
}

QString textOf(const Json& value)
{
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    return QString::fromUtf8(compact(value));
}

QString textMember(const Json& object, const char* key, const QString& fallback)
{
    const Json* value = member(object, key);
    return value ? textOf(*value) : fallback;
}

std::optional<qint64> parseInteger(const QString& text)
{
    // Only a plain decimal integer counts: "8443" and "-1" do, "8443.0", "1e3", " 1" do not.
    if (text.isEmpty())
        return std::nullopt;
    qsizetype start = (text.front() == u'-' || text.front() == u'+') ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

qint64 integerMember(const Json& object, const char* key, qint64 fallback)
{
    const Json* value = member(object, key);
    if (!value)
        return fallback;
    return parseInteger(textOf(*value)).value_or(fallback);
}

} // namespace JsonText
