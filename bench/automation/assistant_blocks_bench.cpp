// The action blocks of a long assistant answer: a 50 KB answer of prose and
// python fences with 20 json blocks (one with triple-quoted code, one that
// needs the fallback reader). One iteration finds the blocks, cleans and
// decodes each, and makes the text the user reads without them; the whole of
// it should stay within 5 ms.
// Run by hand: build/bench/automation/assistant_blocks_bench

#include "features/automation/view_models/assistant/code_actions.h"

#include <benchmark/benchmark.h>

using namespace vantorel::automation::assistant;

namespace {

QString longAnswer()
{
    const QString prose = QStringLiteral(
        "The loop below walks the rows of the frame and keeps a running total per group; "
        "pandas does the same with groupby, which is faster on large frames.\n\n");
    const QString python = QStringLiteral("```python\nfor row in frame.itertuples():\n    totals[row.group] += row.value\n```\n\n");
    QString answer;
    int blocks = 0;
    while (answer.size() < 50 * 1024 || blocks < 20) {
        answer += prose + python + prose;
        if (blocks < 20) {
            if (blocks == 7)
                answer += QStringLiteral("```json\n{\n  \"action\": \"create_cell\",\n  \"code\": \"\"\"import pandas as pd\nframe = pd.DataFrame()\"\"\",\n"
                                         "  \"description\": \"A frame\"\n}\n```\n\n\n\n");
            else if (blocks == 13)
                answer += QStringLiteral("```json\n{\"action\": \"execute_cell\", \"cell_index\": 3,}\n```\n\n");
            else
                answer += QStringLiteral("```json\n{\n  \"action\": \"fix_cell\",\n  \"cell_index\": %1,\n  \"code\": \"total = 0\\nfor v in "
                                         "values:\\n    total += v\\nprint(f\\\"total: {total}\\\")\",\n  \"description\": \"Sums the values\"\n}\n```\n\n")
                              .arg(blocks);
            ++blocks;
        }
    }
    return answer;
}

void findCleanAndRemoveBlocks(benchmark::State& state)
{
    const QString answer = longAnswer();
    for (auto _ : state) {
        const QList<QString> blocks = findActionBlocks(answer);
        int actions = 0;
        for (const QString& block : blocks)
            actions += codeActionOf(decodeActionBlock(block)).has_value() ? 1 : 0;
        const QString shown = extractUserResponse(answer);
        benchmark::DoNotOptimize(shown);
        if (blocks.size() != 20 || actions != 20)
            state.SkipWithError("the answer's blocks were not all read");
    }
    state.counters["answer_kb"] = double(answer.toUtf8().size()) / 1024.0;
}

} // namespace

BENCHMARK(findCleanAndRemoveBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
