// A 20 KB answer shown in the Markdown view as the chat panels host it (a
// scrolled column at 800×600 on the offscreen platform): set, laid out at
// its width and painted; beside it QTextBrowser::setMarkdown on the same
// text, shown and painted the same way.

#include "common/rich_text/markdown_view.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <benchmark/benchmark.h>
#include <memory>

using namespace vantorel;

namespace {

// About 20 KB of answer: headings, paragraphs with marks and links, lists,
// a table and code blocks, repeated.
QString answer()
{
    const QString part = QStringLiteral(
        "## 단계 %1\n\n프로젝트 **일정**과 *예산*을 `검토`하고 [문서](https://h.test/%1)를 참고합니다. "
        "회의에서 정한 내용을 정리하면 다음과 같습니다.\n\n- 첫째 항목\n  - 세부 항목\n- 둘째 항목\n\n"
        "| 항목 | 값 |\n|---|---|\n| a | 1 |\n| b | 2 |\n\n> 인용된 문장입니다.\n\n"
        "```python\ndef f(x):\n    return x * %1  # 주석\n```\n\n");
    QString out;
    for (int i = 0; out.toUtf8().size() < 20000; ++i)
        out += part.arg(i);
    return out;
}

void setCounters(benchmark::State& state, const QString& markdown)
{
    state.counters["bytes"] = double(markdown.toUtf8().size());
}

void BM_MarkdownViewAnswer(benchmark::State& state)
{
    const QString markdown = answer();
    for (auto _ : state) {
        auto scroll = std::make_unique<QScrollArea>();
        scroll->setWidgetResizable(true);
        scroll->resize(800, 600);
        auto* view = new rich_text::MarkdownView;
        scroll->setWidget(view);
        view->setMarkdown(markdown);
        scroll->show();
        QCoreApplication::processEvents(); // what showing it posts: layout requests, highlighting
        scroll->viewport()->repaint();
        // Closing the view is not part of showing it.
        state.PauseTiming();
        scroll.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    setCounters(state, markdown);
}
BENCHMARK(BM_MarkdownViewAnswer)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_QTextBrowserAnswer(benchmark::State& state)
{
    const QString markdown = answer();
    for (auto _ : state) {
        auto browser = std::make_unique<QTextBrowser>();
        browser->resize(800, 600);
        browser->setMarkdown(markdown);
        browser->show();
        QCoreApplication::processEvents();
        browser->viewport()->repaint();
        state.PauseTiming();
        browser.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    setCounters(state, markdown);
}
BENCHMARK(BM_QTextBrowserAnswer)->Unit(benchmark::kMillisecond)->MinTime(2);

// One streamed piece more: the answer so far is set again with a sentence added.
void BM_MarkdownViewStreamedPiece(benchmark::State& state)
{
    const QString markdown = answer();
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    scroll.resize(800, 600);
    auto* view = new rich_text::MarkdownView;
    scroll.setWidget(view);
    view->setMarkdown(markdown);
    scroll.show();
    QCoreApplication::processEvents();
    QString streamed = markdown + QStringLiteral("마지막 문단은");
    for (auto _ : state) {
        streamed += QStringLiteral(" 조금씩");
        view->setMarkdown(streamed);
        QCoreApplication::processEvents();
        scroll.viewport()->repaint();
    }
    setCounters(state, streamed);
}
BENCHMARK(BM_MarkdownViewStreamedPiece)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace
