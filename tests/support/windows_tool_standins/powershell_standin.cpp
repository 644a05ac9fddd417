// A stand-in for powershell.exe: records the call and exits with the code the test
// chose. ZYKVORN_FAKE_POWERSHELL_EXIT holds codes separated by commas, one per call in
// turn, the last one repeating; unset means 0.

#include "standin_call_log.h"

#include <algorithm>
#include <sstream>

int main(int argc, char** argv)
{
    const std::string program = "powershell.exe";
    const int earlierCalls = StandinCallLog::count(program);
    StandinCallLog::append(program, StandinCallLog::arguments(argc, argv));

    std::vector<int> codes;
    std::stringstream list(StandinCallLog::environment("ZYKVORN_FAKE_POWERSHELL_EXIT"));
    for (std::string code; std::getline(list, code, ',');) {
        if (code.find_first_not_of(" \t") != std::string::npos)
            codes.push_back(std::atoi(code.c_str()));
    }
    if (codes.empty())
        return 0;
    return codes[static_cast<std::size_t>(std::min<int>(earlierCalls, static_cast<int>(codes.size()) - 1))];
}
