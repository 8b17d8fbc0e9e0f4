#pragma once

// The comparison a benchmark prints beside its own figure: a program (node,
// Python) that times its own runs and prints them in ms as a JSON array. Each
// iteration of the benchmark takes one of those times (UseManualTime), so the
// comparison stands in the same output; when the program does not run, the
// benchmark is skipped with `failure`.

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace vantorel::bench {

inline void replayBaselineTimes(benchmark::State& state, const QString& program, const QStringList& arguments,
                                const char* failure)
{
    QProcess run;
    run.start(program, arguments);
    if (!run.waitForFinished(120000) || run.exitCode() != 0) {
        state.SkipWithError(failure);
        return;
    }
    const QJsonArray times = QJsonDocument::fromJson(run.readAllStandardOutput()).array();
    if (times.isEmpty()) {
        state.SkipWithError("the comparison printed no times");
        return;
    }
    qsizetype i = 0;
    for (auto _ : state)
        state.SetIterationTime(times[i++ % times.size()].toDouble() / 1000.0);
}

} // namespace vantorel::bench
