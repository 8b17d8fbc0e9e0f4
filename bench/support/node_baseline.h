#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace vantorel::bench {

// Runs `node <script> <args>` and reads the lines "<name> <value> [ms]" it
// prints (its median times and counts). Empty, with the reason on stderr, when node or
// the script's packages are missing: the benchmark then runs alone.
QHash<QString, double> nodeBaseline(const QString& script, const QStringList& args);

// Times each pass of `body` and reports its median beside a baseline's from
// the same run: ours_ms, and with a baseline baseline_ms and speedup
// (baseline over ours). What `body` returns is freed after the clock stops,
// as node frees a result in a later garbage collection.
template <typename Body>
void timeAgainst(benchmark::State& state, double baselineMs, Body&& body)
{
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = body();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(result);
    }
    if (ms.empty())
        return;
    std::nth_element(ms.begin(), ms.begin() + std::ptrdiff_t(ms.size() / 2), ms.end());
    const double median = ms[ms.size() / 2];
    state.counters["ours_ms"] = median;
    if (baselineMs > 0) {
        state.counters["baseline_ms"] = baselineMs;
        state.counters["speedup"] = baselineMs / median;
    }
}

} // namespace vantorel::bench
