#pragma once

// The yardstick of the JSON benchmarks: how long a bare simdjson parse of the same bytes
// takes, so the client's reading is reported as a multiple of it.

#include <QByteArray>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <simdjson.h>
#include <vector>

inline double milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The median time of a one-shot simdjson DOM parse of the bytes, with a fresh parser
// each time as a single read would have.
inline double simdjsonMilliseconds(const QByteArray& bytes)
{
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        const simdjson::error_code error =
            parser.parse(bytes.constData(), static_cast<std::size_t>(bytes.size())).get(root);
        benchmark::DoNotOptimize(error);
        times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
