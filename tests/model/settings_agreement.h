#pragma once

// What "the same settings" means for the one-pass reader of settings.json: it must give
// what nlohmann's plain tree reader gives for the same bytes. Shared by the reader's
// tests and its fuzz target.

#include "model/app_settings.h"

#include <QByteArray>

// The tree reader: nlohmann's own parser builds the whole document, leaving out the
// containers nested deeper than the client's bound through its parse callback.
inline std::optional<Json> referenceTree(const QByteArray& bytes)
{
    // nlohmann's parser ends the input at a NUL byte; the client's reader takes a NUL for
    // text after the value, which makes the whole text no JSON.
    if (bytes.contains('\0'))
        return std::nullopt;
    const Json::parser_callback_t boundDepth = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        return !(opens && depth >= JsonText::kMaxNestingDepth);
    };
    Json value = Json::parse(bytes.cbegin(), bytes.cend(), boundDepth, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// The settings the tree reader makes of the bytes; the defaults when they are not a
// JSON object.
inline AppSettings settingsThroughTheTree(const QByteArray& bytes)
{
    const std::optional<Json> root = referenceTree(bytes);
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
