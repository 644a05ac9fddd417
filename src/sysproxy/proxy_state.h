#pragma once

// The per-user proxy values as reg.exe printed them: an ordered map from value name to
// its type and data. A name missing from the map was absent, and restoring deletes it.

#include "model/json.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

struct ProxyValue {
    QString type; // "REG_SZ", "REG_DWORD", ... as reg.exe names it
    QString data; // as reg.exe prints it, e.g. "0x1" for a DWORD

    friend bool operator==(const ProxyValue&, const ProxyValue&) = default;
};

class ProxyState {
public:
    using Entry = std::pair<QString, ProxyValue>;

    ProxyState() = default;
    ProxyState(std::initializer_list<Entry> entries);

    // Replaces the value of an existing name in place, else appends it.
    void set(const QString& name, const ProxyValue& value);
    const ProxyValue* find(const QString& name) const;
    bool contains(const QString& name) const { return find(name) != nullptr; }
    bool isEmpty() const { return m_entries.empty(); }
    const std::vector<Entry>& entries() const { return m_entries; }

    // The form of proxy-backup.json: one member per value, in map order, each an object
    // of "type" and "data".
    Json toJson() const;
    // Nothing when the document is not an object of objects that each carry "type" and
    // "data"; values of another JSON type are read in their text form.
    static std::optional<ProxyState> fromJson(const Json& document);

    friend bool operator==(const ProxyState&, const ProxyState&) = default;

private:
    std::vector<Entry> m_entries;
};

// The JSON object a proxy backup file holds; nothing when the file cannot be read, is not
// JSON, or holds something other than an object.
std::optional<Json> readBackupDocument(const QString& path);
