// Differential fuzzing of the JSON reader against nlohmann's plain tree reader: the
// settings.json reader must give exactly the settings the tree reader gives for the
// same bytes, and JsonText::parse exactly its tree. A difference, a crash or a
// sanitizer report is a finding.

#include "model/settings_reader.h"
#include "settings_agreement.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void differ(const char* what)
{
    std::fprintf(stderr, "the JSON reader and the tree reader differ: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const AppSettings actual = SettingsReader::read(bytes).value_or(AppSettings{});
    if (const char* difference = settingsDifference(actual, settingsThroughTheTree(bytes)))
        differ(difference);

    const std::optional<Json> tree = JsonText::parse(bytes);
    const std::optional<Json> reference = referenceTree(bytes);
    if (tree.has_value() != reference.has_value())
        differ("whether the bytes are JSON");
    if (tree && JsonText::compact(*tree) != JsonText::compact(*reference))
        differ("the tree");
    return 0;
}
