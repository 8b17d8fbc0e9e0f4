// The command screen's conversation as a user sees it (1280×800 on the
// offscreen platform): 200 entries, the answers about 2 KB of Markdown each,
// shown, then one streamed piece more into the last answer — the list's
// update, its layout and the repaint of what is visible, target ≤ 4 ms.

#include "core/state/provider_container.h"
#include "features/command/view_models/command_screen_state.h"
#include "features/command/views/command_screen/message_list.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace vantorel;
using command::ChatEntry;

namespace {

constexpr int entryCount = 200;

// About 2 KB of answer: a heading, paragraphs with marks and links, a list and a table.
QString answer(int n)
{
    const QString part = QStringLiteral(
        "## 정리 %1\n\n회의에서 정한 **일정**과 *예산*을 `검토`하고 [문서](https://h.test/%1)를 참고합니다. "
        "다음 단계에서 확인할 내용을 정리하면 아래와 같습니다.\n\n- 첫째 항목\n- 둘째 항목\n\n"
        "| 항목 | 값 |\n|---|---|\n| a | %1 |\n\n");
    QString out;
    while (out.toUtf8().size() < 2000)
        out += part.arg(n);
    return out;
}

void BM_StreamedPieceIntoLastOf200(benchmark::State& state)
{
    state::ProviderContainer container;
    command::CommandScreenState screen(container);
    command::MessageList list(screen);
    list.resize(1280, 800);
    QList<ChatEntry> entries;
    for (int i = 0; i < entryCount / 2; ++i) {
        entries << ChatEntry::question(QStringLiteral("질문 %1").arg(i));
        entries << ChatEntry::answer(answer(i)).with(ChatEntry::urlData, QVariant()).with(ChatEntry::noteData, QVariant());
    }
    screen.showRoom(QStringLiteral("room"), entries);
    list.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const QString base = entries.last().text(ChatEntry::ai) + QStringLiteral("마지막 문단은");
    QString streamed = base;
    qint64 bytes = 0;
    int pieces = 0;
    for (auto _ : state) {
        // The answer stays about 2 KB: every 64 pieces it starts again (not timed).
        if (++pieces % 64 == 0) {
            state.PauseTiming();
            streamed = base;
            entries.last() = entries.last().with(ChatEntry::ai, streamed);
            screen.showRoom(QStringLiteral("room"), entries);
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        streamed += QStringLiteral(" 조금씩");
        entries.last() = entries.last().with(ChatEntry::ai, streamed);
        screen.showRoom(QStringLiteral("room"), entries);
        QCoreApplication::processEvents(); // the layout it posts and the scroll steps
        list.viewport()->repaint();
        bytes = streamed.toUtf8().size();
    }
    state.counters["entries"] = double(list.entries().size());
    state.counters["last_bytes"] = double(bytes);
}
BENCHMARK(BM_StreamedPieceIntoLastOf200)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
