// Differential fuzzing of the settings.json reader: the one-pass reader (simdjson with
// nlohmann's parser behind it) must give exactly what the plain tree reader gives for
// the same bytes. A difference, a crash or a sanitizer report is a finding.

#include "model/settings_reader.h"
#include "settings_agreement.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const AppSettings actual = SettingsReader::read(bytes).value_or(AppSettings{});
    if (const char* difference = settingsDifference(actual, settingsThroughTheTree(bytes))) {
        std::fprintf(stderr, "the one-pass reader and the tree reader differ: %s\n", difference);
        std::abort();
    }
    return 0;
}
