// A stand-in for reg.exe over a simulated per-user registry: the Internet Settings key
// only, kept in the file that ZYKVORN_FAKE_REGISTRY names, one value a line as
// "NAME<tab>TYPE<tab>DATA" in UTF-8. It answers "query", "add" and "delete" with the
// real tool's output format and exit codes, and records every call.
//
// ZYKVORN_FAKE_REG_FAIL injects failures: rules separated by "|", each "op:Name" (every
// such call fails) or "op:Name=Data" (only an add of exactly that data fails), with op
// one of query, add, delete. A failing call changes nothing and exits 1.
//
// ZYKVORN_FAKE_REG_HOLD holds calls in flight, with rules of the same form: a matching
// call creates REGISTRY.held, waits until REGISTRY.release exists, then does its work and
// creates REGISTRY.finished. A test kills its client in between, as a crash would, and
// the call still completes after the client has died.

#include "standin_call_log.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace {

const std::string kKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const std::string kLongKey =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const std::vector<std::string> kTypes{"REG_SZ",    "REG_EXPAND_SZ", "REG_MULTI_SZ", "REG_DWORD",
                                      "REG_QWORD", "REG_BINARY",    "REG_NONE"};

struct Value {
    std::string name;
    std::string type;
    std::string data;
};

struct Call {
    std::string operation;
    std::string key;
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> data;
    bool force = false;
};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Registry keys and value names ignore case.
bool sameName(const std::string& a, const std::string& b)
{
    return lower(a) == lower(b);
}

void write(FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int fail(const std::string& message)
{
    write(stderr, message + "\r\n");
    return 1;
}

int invalidSyntax()
{
    return fail("ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.");
}

int notFound()
{
    return fail("ERROR: The system was unable to find the specified registry key or value.");
}

int success()
{
    write(stdout, "The operation completed successfully.\r\n");
    return 0;
}

std::string registryFile()
{
    return StandinCallLog::environment("ZYKVORN_FAKE_REGISTRY");
}

std::vector<Value> load()
{
    std::vector<Value> values;
    std::ifstream file(registryFile(), std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        if (line.empty())
            continue;
        const std::size_t first = line.find('\t');
        const std::size_t second =
            first == std::string::npos ? std::string::npos : line.find('\t', first + 1);
        Value value;
        value.name = line.substr(0, first);
        if (first != std::string::npos)
            value.type =
                line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (second != std::string::npos)
            value.data = line.substr(second + 1);
        values.push_back(value);
    }
    return values;
}

// Written to a temporary file and renamed, so a reader never sees half a registry.
bool save(const std::vector<Value>& values)
{
    const std::string path = registryFile();
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        for (const Value& value : values)
            file << value.name << '\t' << value.type << '\t' << value.data << '\n';
        if (!file.flush())
            return false;
    }
    // std::filesystem replaces an existing file on Windows too, where std::rename refuses.
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

std::vector<Value>::iterator findValue(std::vector<Value>& values, const std::string& name)
{
    return std::find_if(values.begin(), values.end(),
                        [&](const Value& value) { return sameName(value.name, name); });
}

bool matchesRule(const Call& call, const char* variable)
{
    std::stringstream rules(StandinCallLog::environment(variable));
    for (std::string rule; std::getline(rules, rule, '|');) {
        const std::size_t colon = rule.find(':');
        if (colon == std::string::npos || !sameName(rule.substr(0, colon), call.operation))
            continue;
        const std::string target = rule.substr(colon + 1);
        const std::size_t equals = target.find('=');
        const std::string name = target.substr(0, equals);
        if (!sameName(name, call.name.value_or(std::string())))
            continue;
        if (equals == std::string::npos || target.substr(equals + 1) == call.data.value_or(std::string()))
            return true;
    }
    return false;
}

// reg.exe takes a DWORD in decimal or with a 0x prefix, and shows it in hex.
std::optional<std::string> dwordData(const std::string& data)
{
    const bool hex = data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
    const std::string digits = hex ? data.substr(2) : data;
    if (digits.empty() || digits.size() > (hex ? 8u : 10u))
        return std::nullopt;
    for (const char c : digits) {
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
                  : std::isdigit(static_cast<unsigned char>(c))))
            return std::nullopt;
    }
    const unsigned long long number = std::stoull(digits, nullptr, hex ? 16 : 10);
    if (number > 0xFFFFFFFFull)
        return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "0x%llx", number);
    return std::string(text);
}

std::optional<Call> parse(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2)
        return std::nullopt;
    Call call;
    call.operation = lower(arguments[0]);
    call.key = arguments[1];
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string option = lower(arguments[i]);
        const bool hasValue = i + 1 < arguments.size();
        if (option == "/f") {
            call.force = true;
        } else if (option == "/v" && hasValue) {
            call.name = arguments[++i];
        } else if (option == "/t" && hasValue) {
            call.type = upper(arguments[++i]);
        } else if (option == "/d" && hasValue) {
            call.data = arguments[++i];
        } else {
            return std::nullopt;
        }
    }
    return call;
}

int query(const Call& call)
{
    std::vector<Value> values = load();
    const auto value = findValue(values, *call.name);
    if (value == values.end())
        return notFound();
    write(stdout, "\r\n" + kLongKey + "\r\n    " + value->name + "    " + value->type + "    " + value->data +
                      "\r\n\r\n");
    return 0;
}

int add(const Call& call)
{
    const std::string type = call.type.value_or("REG_SZ");
    std::string data = call.data.value_or(std::string());
    if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end())
        return invalidSyntax();
    if (type == "REG_DWORD") {
        const std::optional<std::string> dword = dwordData(data);
        if (!dword)
            return invalidSyntax();
        data = *dword;
    }
    // Without /f the real tool asks before overwriting, which would block a caller
    // that cannot answer; callers must always pass it.
    if (!call.force)
        return fail("ERROR: the stand-in reg.exe needs /f with add.");
    std::vector<Value> values = load();
    const auto existing = findValue(values, *call.name);
    if (existing != values.end()) {
        existing->type = type;
        existing->data = data;
    } else {
        values.push_back(Value{*call.name, type, data});
    }
    if (!save(values))
        return fail("ERROR: Access is denied.");
    return success();
}

int remove(const Call& call)
{
    if (!call.force)
        return fail("ERROR: the stand-in reg.exe needs /f with delete.");
    std::vector<Value> values = load();
    const auto existing = findValue(values, *call.name);
    if (existing == values.end())
        return notFound();
    values.erase(existing);
    if (!save(values))
        return fail("ERROR: Access is denied.");
    return success();
}

bool fileExists(const std::string& path)
{
    return std::ifstream(path).good();
}

void touch(const std::string& path)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc);
}

// Waits for the test's go-ahead; a test that never gives it does not leave the stand-in
// running for long.
void holdUntilReleased()
{
    touch(registryFile() + ".held");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fileExists(registryFile() + ".release") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int perform(const Call& call)
{
    if (call.operation == "query")
        return query(call);
    if (call.operation == "add")
        return add(call);
    if (call.operation == "delete")
        return remove(call);
    return invalidSyntax();
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = StandinCallLog::arguments(argc, argv);
    StandinCallLog::append("reg.exe", arguments);

    const std::optional<Call> call = parse(arguments);
    if (!call || !call->name)
        return invalidSyntax();
    if (!sameName(call->key, kKey) && !sameName(call->key, kLongKey))
        return notFound();
    if (matchesRule(*call, "ZYKVORN_FAKE_REG_FAIL"))
        return fail("ERROR: Access is denied.");
    if (!matchesRule(*call, "ZYKVORN_FAKE_REG_HOLD"))
        return perform(*call);

    // The client that started this call may be gone by now: its end of the output pipe
    // is closed, and the work must still be done, as the real tool would do it.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    holdUntilReleased();
    const int code = perform(*call);
    touch(registryFile() + ".finished");
    return code;
}
