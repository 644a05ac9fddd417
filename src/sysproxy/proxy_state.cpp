/*
 * Keeps proxy values as an ordered list of name and value pairs and converts them to and from a
 * JSON object of type and data members. Lookups are linear and insertion order is kept; set on an
 * existing name changes its value in place.
 */
#include "sysproxy/proxy_state.h"

#include <QFile>

ProxyState::ProxyState(std::initializer_list<Entry> entries)
{
    // Entries go through set, so a repeated name keeps its first position and takes its last
    // value.
    for (const Entry& entry : entries)
        set(entry.first, entry.second);
}

void ProxyState::set(const QString& name, const ProxyValue& value)
{
    for (Entry& entry : m_entries) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    m_entries.emplace_back(name, value);
}

const ProxyValue* ProxyState::find(const QString& name) const
{
    for (const Entry& entry : m_entries) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

Json ProxyState::toJson() const
{
    Json document = Json::object();
    for (const auto& [name, value] : m_entries) {
        Json pair = Json::object();
        pair["type"] = JsonText::fromQString(value.type);
        pair["data"] = JsonText::fromQString(value.data);
        document[name.toStdString()] = std::move(pair);
    }
    return document;
}

std::optional<ProxyState> ProxyState::fromJson(const Json& document)
{
    if (!document.is_object())
        return std::nullopt;
    ProxyState state;
    for (const auto& [key, pair] : document.items()) {
        // One malformed member rejects the whole document rather than yielding a partial state,
        // while an empty object gives an empty state.
        if (!pair.is_object() || JsonText::isAbsent(pair, "type") || JsonText::isAbsent(pair, "data"))
            return std::nullopt;
        state.set(QString::fromStdString(key),
                  ProxyValue{.type = JsonText::textOf(*JsonText::member(pair, "type")),
                             .data = JsonText::textOf(*JsonText::member(pair, "data"))});
    }
    return state;
}

std::optional<Json> readBackupDocument(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives nothing, the same result as a damaged one.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<Json> document = JsonText::parse(file.readAll());
    if (!document || !document->is_object())
        return std::nullopt;
    return document;
}
