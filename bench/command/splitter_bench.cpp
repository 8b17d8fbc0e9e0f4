// Splitting one megabyte of text into chunks: paragraphs of mixed Hangul,
// Latin and emoji, and a text without any separator (cut cluster by cluster).

#include "common/knowledge/text_splitter.h"

#include <QString>
#include <benchmark/benchmark.h>

namespace {

QString paragraphs(qsizetype size)
{
    const QString line = QString::fromUtf8("세금 신고 기한은 5월입니다. The deadline moves 😀 when it falls on a holiday. ");
    QString text;
    text.reserve(size + line.size());
    int n = 0;
    while (text.size() < size) {
        text += line;
        if (++n % 6 == 0)
            text += QStringLiteral("\n\n");
    }
    return text;
}

void SplitParagraphs(benchmark::State& state)
{
    const QString text = paragraphs(1 << 20);
    const vantorel::common::knowledge::TextSplitter splitter;
    for (auto _ : state)
        benchmark::DoNotOptimize(splitter.splitRanges(text));
}
BENCHMARK(SplitParagraphs)->Unit(benchmark::kMillisecond);

void SplitWithoutSeparators(benchmark::State& state)
{
    const QString text(1 << 20, QLatin1Char('x'));
    const vantorel::common::knowledge::TextSplitter splitter;
    for (auto _ : state)
        benchmark::DoNotOptimize(splitter.splitRanges(text));
}
BENCHMARK(SplitWithoutSeparators)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
