#pragma once

// The process's resident memory on Linux, for tests and benchmarks that measure how much
// an operation holds: the current resident set, and its peak since the last reset.

#include <QtGlobal>
#include <fstream>
#include <malloc.h>
#include <string>

namespace ResidentMemory {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 when it cannot be read.
inline qint64 statusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(field.size()));
    }
    return 0;
}

inline qint64 currentKilobytes()
{
    return statusKilobytes("VmRSS:");
}

inline qint64 peakKilobytes()
{
    return statusKilobytes("VmHWM:");
}

// Sets the peak to the current resident set; false where the system does not allow it.
inline bool resetPeak()
{
    // Freed heap goes back to the system first, so that pages an earlier operation left
    // resident do not hide the peak of the next one.
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5"; // resets VmHWM to VmRSS
    clear.flush();
    return clear.good();
}

} // namespace ResidentMemory
