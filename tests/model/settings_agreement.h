#pragma once

// What "the same settings" means for the one-pass reader of settings.json: it must give
// what the plain tree reader gives for the same bytes. Shared by the reader's tests and
// its fuzz target.

#include "model/app_settings.h"

#include <QByteArray>

// The settings the tree reader makes of the bytes; the defaults when they are not a
// JSON object.
inline AppSettings settingsThroughTheTree(const QByteArray& bytes)
{
    const std::optional<Json> root = JsonText::parse(bytes);
    if (!root || !root->is_object())
        return AppSettings{};
    return AppSettings::fromJson(*root);
}

// The first thing in which two readings differ, or nullptr when they agree.
inline const char* settingsDifference(const AppSettings& actual, const AppSettings& expected)
{
    if (JsonText::compact(actual.toJson()) != JsonText::compact(expected.toJson()))
        return "settings";
    if (actual.selectedSubscriptionId != expected.selectedSubscriptionId)
        return "selected group";
    if (actual.profiles.size() != expected.profiles.size())
        return "number of servers";
    for (qsizetype i = 0; i < actual.profiles.size(); ++i) {
        if (actual.profiles[i].dedupeKey() != expected.profiles[i].dedupeKey())
            return "a server";
    }
    return nullptr;
}
