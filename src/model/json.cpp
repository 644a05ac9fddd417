#include "model/json.h"

#include "model/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

namespace JsonText {

namespace {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text)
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

bool isPlain(char16_t unit)
{
    return unit >= 0x20 && unit != '"' && unit != '\\';
}

} // namespace

// The client's own serializer: nlohmann's writes one character at a time through a
// virtual call, which is several times slower than appending whole runs of text, and
// saving 5000 servers sits on the path of every settings change. Its appends are
// inlined: a large document makes millions of them.

Writer::Writer(Form form)
    : m_indent(form == Form::Indented ? 2 : -1)
{
}

QByteArray Writer::take()
{
    m_bytes.truncate(m_size);
    m_data = nullptr;
    m_size = 0;
    return std::move(m_bytes);
}

void Writer::reserve(qsizetype count)
{
    if (m_size + count <= m_bytes.size())
        return;
    m_bytes.resize(std::max(2 * m_bytes.size(), m_size + count + 256));
    m_data = m_bytes.data();
}

void Writer::put(char c)
{
    reserve(1);
    m_data[m_size++] = c;
}

void Writer::put(std::string_view text)
{
    reserve(static_cast<qsizetype>(text.size()));
    std::memcpy(m_data + m_size, text.data(), text.size());
    m_size += static_cast<qsizetype>(text.size());
}

void Writer::newline()
{
    if (m_indent < 0)
        return;
    const qsizetype spaces = qsizetype(m_depth) * m_indent;
    reserve(1 + spaces);
    m_data[m_size++] = '\n';
    std::memset(m_data + m_size, ' ', static_cast<std::size_t>(spaces));
    m_size += spaces;
}

// Before a value: after a key nothing, in an array the separator and a new line.
void Writer::element()
{
    if (std::exchange(m_afterKey, false) || m_depth == 0)
        return;
    if (!std::exchange(m_empty, false))
        put(',');
    newline();
}

void Writer::key(std::string_view name)
{
    if (!std::exchange(m_empty, false))
        put(',');
    newline();
    writeString(name);
    put(m_indent < 0 ? std::string_view(":") : std::string_view(": "));
    m_afterKey = true;
}

void Writer::open(char bracket)
{
    element();
    put(bracket);
    ++m_depth;
    m_empty = true;
}

void Writer::close(char bracket)
{
    --m_depth;
    // An empty container is written as {} or [].
    if (!m_empty)
        newline();
    put(bracket);
    m_empty = false;
}

void Writer::beginObject()
{
    open('{');
}

void Writer::endObject()
{
    close('}');
}

void Writer::beginArray()
{
    open('[');
}

void Writer::endArray()
{
    close(']');
}

void Writer::value(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object:
        beginObject();
        for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
            key(name);
            this->value(member);
        }
        endObject();
        return;
    case Json::value_t::array:
        beginArray();
        for (const Json& item : value.get_ref<const Json::array_t&>())
            this->value(item);
        endArray();
        return;
    case Json::value_t::string:
        element();
        writeString(value.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        this->value(value.get<bool>());
        return;
    case Json::value_t::number_integer:
        element();
        writeNumber(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        element();
        writeNumber(value.get<std::uint64_t>());
        return;
    case Json::value_t::null:
    case Json::value_t::discarded:
        element();
        put(std::string_view("null"));
        return;
    default: {
        // Floating-point numbers and binary values are rare here; nlohmann knows how to
        // print them round-trip exactly.
        element();
        put(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    }
}

void Writer::value(QStringView text)
{
    element();
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            // The same UTF-8 as QString::toUtf8 gives.
            const QByteArray utf8 = text.toUtf8();
            writeString(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
            return;
        }
    }
    // ASCII: narrowed straight into the output, runs of plain characters at a time.
    put('"');
    const char16_t* run = text.utf16();
    const char16_t* const end = run + text.size();
    for (const char16_t* p = run;; ++p) {
        if (p != end && isPlain(*p))
            continue;
        reserve(p - run);
        for (const char16_t* q = run; q != p; ++q)
            m_data[m_size++] = static_cast<char>(*q);
        if (p == end)
            break;
        escape(static_cast<unsigned char>(*p));
        run = p + 1;
    }
    put('"');
}

void Writer::value(const QString& text)
{
    value(QStringView(text));
}

void Writer::utf8Value(std::string_view text)
{
    element();
    writeString(text);
}

void Writer::value(qint64 number)
{
    element();
    writeNumber(number);
}

void Writer::value(bool flag)
{
    element();
    put(flag ? std::string_view("true") : std::string_view("false"));
}

template <typename Number> void Writer::writeNumber(Number number)
{
    char buffer[24];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), number);
    put(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void Writer::escape(unsigned char byte)
{
    switch (byte) {
    case '"':
        put(std::string_view("\\\""));
        break;
    case '\\':
        put(std::string_view("\\\\"));
        break;
    case '\b':
        put(std::string_view("\\b"));
        break;
    case '\f':
        put(std::string_view("\\f"));
        break;
    case '\n':
        put(std::string_view("\\n"));
        break;
    case '\r':
        put(std::string_view("\\r"));
        break;
    case '\t':
        put(std::string_view("\\t"));
        break;
    default: {
        static const char hex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
        put(std::string_view(escaped, sizeof escaped));
    }
    }
}

// Only the quote, the backslash and control characters are escaped; everything else,
// Cyrillic included, is written as it is. A broken UTF-8 sequence is never written:
// such rare text goes through nlohmann's escaping, which replaces it.
void Writer::writeString(std::string_view text)
{
    if (!isValidUtf8(text)) {
        put(Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace));
        return;
    }
    put('"');
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* p = run; p != end; ++p) {
        if (isPlain(static_cast<unsigned char>(*p)))
            continue;
        put(std::string_view(run, static_cast<std::size_t>(p - run)));
        run = p + 1;
        escape(static_cast<unsigned char>(*p));
    }
    put(std::string_view(run, static_cast<std::size_t>(end - run)));
    put('"');
}

QByteArray indented(const Json& value)
{
    Writer writer(Writer::Form::Indented);
    writer.value(value);
    return writer.take();
}

QByteArray compact(const Json& value)
{
    Writer writer(Writer::Form::Compact);
    writer.value(value);
    return writer.take();
}

std::optional<Json> parse(const QByteArray& bytes)
{
    std::optional<JsonReader::Document> document =
        JsonReader::parse(bytes, {.maxDepth = kMaxNestingDepth, .beyond = JsonReader::Beyond::Drop});
    if (!document)
        return std::nullopt;
    return std::move(document->root);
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

QString stringText(std::string_view utf8)
{
    // QString::fromUtf8 takes a byte-order mark at the start for an encoding signature and
    // drops it; in a JSON string it is a character like any other.
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (utf8.starts_with("\xEF\xBB\xBF"))
        text.prepend(QChar(0xFEFF));
    return text;
}

QString textOf(const Json& value)
{
    if (value.is_string())
        return stringText(value.get_ref<const std::string&>());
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
