// Extraction of a large page: about 2 MB of HTML in some 20,000 elements
// (navigation, articles, paragraphs, tables in tables). Target: 100 ms.

#include "common/web_search/web_page_extractor.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

QString largePage()
{
    QString html = QStringLiteral("<html><head><title>큰 페이지</title></head><body><nav>");
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<a href=\"/n%1\">메뉴 %1</a>").arg(i);
    html += QStringLiteral("</nav><main class=\"content\">");
    const QString sentence = QStringLiteral("서울 시내버스 노선이 다음 달부터 바뀝니다. Bus routes change next month in the city. ");
    for (int section = 0; section < 1200; ++section) {
        html += QStringLiteral("<section><h2>제목 %1</h2>").arg(section);
        for (int p = 0; p < 6; ++p)
            html += QStringLiteral("<p>") + sentence.repeated(3) + QStringLiteral("<b>강조</b> <a href=\"https://x.example/%1\">링크</a></p>").arg(p);
        if (section % 40 == 0)
            html += QStringLiteral("<table><tr><td><table><tr><th>구분</th><th>값</th></tr><tr><td>가</td><td>1</td></tr></table></td></tr></table>");
        html += QStringLiteral("<div class=\"share\">공유</div></section>");
    }
    html += QStringLiteral("</main><footer>끝</footer></body></html>");
    return html;
}

void BM_ExtractLargePage(benchmark::State& state)
{
    const QString html = largePage();
    state.counters["bytes"] = double(html.toUtf8().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(vantorel::common::web::extractPageContent(QStringLiteral("https://x.example/"), html));
}
BENCHMARK(BM_ExtractLargePage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
