#include "model/json.h"

namespace JsonText {

namespace {

QByteArray dump(const Json& value, int indent)
{
    // Strings reach the writer from QString and are valid UTF-8; "replace" only guards
    // against a stray byte sequence ever making a save throw.
    const std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QByteArray indented(const Json& value) { return dump(value, 2); }

QByteArray compact(const Json& value) { return dump(value, -1); }

std::optional<Json> parse(const QByteArray& bytes)
{
    Json value = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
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

bool isAbsent(const Json& object, const char* key) { return member(object, key) == nullptr; }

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
