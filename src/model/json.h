#pragma once

// JSON that keeps its members in stored order, and the one writer of every file the
// client writes: two-space indentation or compact, non-ASCII text unescaped, no line
// break after the last brace.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

using Json = nlohmann::ordered_json;

namespace JsonText {

QByteArray indented(const Json& value);
QByteArray compact(const Json& value);

// The writer behind indented() and compact(), taking the document piece by piece: a
// record can be written as it is, without first becoming a tree. The text is exactly
// what the same values written as a tree give.
class Writer {
public:
    enum class Form { Indented, Compact };
    explicit Writer(Form form);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the open object; its value follows.
    void key(std::string_view name);
    void value(const Json& value);
    // Text is written as its UTF-8 form, as fromQString would hold it.
    void value(QStringView text);
    void value(const QString& text);
    void value(qint64 number);
    void value(bool flag);
    // A string given in UTF-8.
    void utf8Value(std::string_view text);

    QByteArray take();

private:
    void reserve(qsizetype count);
    void put(char c);
    void put(std::string_view text);
    void newline();
    void element();
    void open(char bracket);
    void close(char bracket);
    void escape(unsigned char byte);
    void writeString(std::string_view text);
    template <typename Number> void writeNumber(Number number);

    QByteArray m_bytes;
    char* m_data = nullptr;
    qsizetype m_size = 0;
    int m_indent;
    int m_depth = 0;
    bool m_empty = true;     // the open container has nothing in it yet
    bool m_afterKey = false; // a member's name was written; its value comes next
};

// How deep arrays and objects may nest in parsed input; deeper ones are dropped.
inline constexpr int kMaxNestingDepth = 512;

// Parses UTF-8 bytes; returns nothing when the bytes are not valid UTF-8 JSON. Members
// and elements nested deeper than kMaxNestingDepth are left out.
std::optional<Json> parse(const QByteArray& bytes);

// A member is absent when it is missing or null.
bool isAbsent(const Json& object, const char* key);
const Json* member(const Json& object, const char* key);

// How the client reads a value where it expects text: a string unchanged, any other
// value in its compact JSON form.
QString textOf(const Json& value);
// The text of a JSON string from its UTF-8 bytes, every character kept.
QString stringText(std::string_view utf8);

// A member's text form, or the fallback when it is absent.
QString textMember(const Json& object, const char* key, const QString& fallback);

// A member read as an integer through its text form; the fallback when absent or not
// an integer.
qint64 integerMember(const Json& object, const char* key, qint64 fallback);

// Strict decimal integer parse of a whole text (an optional sign, digits only).
std::optional<qint64> parseInteger(const QString& text);

// A JSON string holding the text in UTF-8.
Json fromQString(const QString& text);

// Builds an object whose keys the caller knows to be distinct, appending each member
// without the duplicate search that operator[] makes; member order is call order.
class ObjectBuilder {
public:
    explicit ObjectBuilder(std::size_t members)
        : m_object(Json::value_t::object)
    {
        m_object.get_ref<Json::object_t&>().reserve(members);
    }
    ObjectBuilder& add(const char* key, Json value)
    {
        m_object.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
        return *this;
    }
    Json take() { return std::move(m_object); }

private:
    Json m_object;
};

} // namespace JsonText
