#pragma once

// The record the stand-ins keep of every call: one line per call, a compact JSON array
// of the program's name and its arguments, appended to the file that
// ZYKVORN_FAKE_CALL_LOG names. Plain C++ without Qt, so that a stand-in starts about as
// fast as the small native tools it replaces.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace StandinCallLog {

inline std::vector<std::string> arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

inline std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A JSON string: the quote, the backslash and control characters escaped; UTF-8 kept.
inline std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

inline void append(const std::string& program, const std::vector<std::string>& arguments)
{
    const std::string path = environment("ZYKVORN_FAKE_CALL_LOG");
    if (path.empty())
        return;
    // Appended piece by piece: "literal" + std::string makes GCC 12 warn falsely
    // (-Wrestrict) in optimised builds.
    std::string line = "[";
    line += quoted(program);
    for (const std::string& argument : arguments) {
        line += ',';
        line += quoted(argument);
    }
    line += "]\n";
    std::ofstream(path, std::ios::app | std::ios::binary) << line;
}

// How many calls of this program the log holds.
inline int count(const std::string& program)
{
    std::ifstream file(environment("ZYKVORN_FAKE_CALL_LOG"), std::ios::binary);
    std::string prefix = "[";
    prefix += quoted(program);
    int calls = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0 &&
            (line.size() == prefix.size() || line[prefix.size()] == ',' || line[prefix.size()] == ']'))
            ++calls;
    }
    return calls;
}

} // namespace StandinCallLog
