// Differential fuzzing of the settings.json reader: the one-pass reader (simdjson with
// nlohmann's parser behind it) must give exactly what the plain tree reader gives for
// the same bytes. A difference, a crash or a sanitizer report is a finding.

#include "model/settings_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

AppSettings throughTheTree(const QByteArray& bytes)
{
    const std::optional<Json> root = JsonText::parse(bytes);
    if (!root || !root->is_object())
        return AppSettings{};
    return AppSettings::fromJson(*root);
}

[[noreturn]] void differ(const char* what)
{
    std::fprintf(stderr, "the one-pass reader and the tree reader differ: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const AppSettings expected = throughTheTree(bytes);
    const AppSettings actual = SettingsReader::read(bytes).value_or(AppSettings{});
    if (JsonText::compact(actual.toJson()) != JsonText::compact(expected.toJson()))
        differ("settings");
    if (actual.selectedSubscriptionId != expected.selectedSubscriptionId)
        differ("selected group");
    if (actual.profiles.size() != expected.profiles.size())
        differ("number of servers");
    for (qsizetype i = 0; i < actual.profiles.size(); ++i) {
        if (actual.profiles[i].dedupeKey() != expected.profiles[i].dedupeKey())
            differ("a server");
    }
    return 0;
}
