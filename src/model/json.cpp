#include "model/json.h"

namespace JsonText {

namespace {

QByteArray scalar(const Json& value) {
    // Strings reach the writer from QString and are valid UTF-8; "replace" only guards
    // against a stray byte sequence ever making a save throw.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void appendString(QByteArray& out, const std::string& text) {
    // Plain ASCII, the bulk of every document, is copied as it is; anything that needs
    // escaping or UTF-8 checking goes through the library's own writer.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
            out += scalar(Json(text));
            return;
        }
    }
    out += '"';
    out.append(text.data(), static_cast<qsizetype>(text.size()));
    out += '"';
}

void newline(QByteArray& out, int indent, int depth) {
    if (indent < 0)
        return;
    out += '\n';
    out.append(qsizetype(indent) * depth, ' ');
}

// The same text as the library's dump(indent), written without its per-character
// string path; a configuration of thousands of servers is written many times faster.
void write(QByteArray& out, const Json& value, int indent, int depth) {
    switch (value.type()) {
    case Json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            newline(out, indent, depth + 1);
            appendString(out, it.key());
            out += indent < 0 ? ":" : ": ";
            write(out, it.value(), indent, depth + 1);
        }
        newline(out, indent, depth);
        out += '}';
        return;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const Json& element : value) {
            if (!first)
                out += ',';
            first = false;
            newline(out, indent, depth + 1);
            write(out, element, indent, depth + 1);
        }
        newline(out, indent, depth);
        out += ']';
        return;
    }
    case Json::value_t::string:
        appendString(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        out += QByteArray::number(value.get<qint64>());
        return;
    case Json::value_t::number_unsigned:
        out += QByteArray::number(value.get<quint64>());
        return;
    default:
        out += scalar(value);
        return;
    }
}

QByteArray dump(const Json& value, int indent) {
    QByteArray out;
    write(out, value, indent, 0);
    return out;
}

} // namespace

QByteArray indented(const Json& value) {
    return dump(value, 2);
}

QByteArray compact(const Json& value) {
    return dump(value, -1);
}

std::optional<Json> parse(const QByteArray& bytes) {
    Json value = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool isAbsent(const Json& object, const char* key) {
    return member(object, key) == nullptr;
}

QString textOf(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    return QString::fromUtf8(compact(value));
}

QString textMember(const Json& object, const char* key, const QString& fallback) {
    const Json* value = member(object, key);
    return value ? textOf(*value) : fallback;
}

std::optional<qint64> parseInteger(const QString& text) {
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

qint64 integerMember(const Json& object, const char* key, qint64 fallback) {
    const Json* value = member(object, key);
    if (!value)
        return fallback;
    return parseInteger(textOf(*value)).value_or(fallback);
}

} // namespace JsonText
