// Extraction of a large page: 2.7 MB of HTML in some 20,000 elements
// (navigation, articles, paragraphs, tables in tables), beside lxml's parse and
// text of the same page (Debian's python3-lxml, run by lxml_baseline.py).

#include "../support/baseline_times.h"
#include "common/web_search/web_page_extractor.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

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

// lxml's runs, timed by Python itself; each iteration is one of its runs.
void BM_LxmlLargePage(benchmark::State& state)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("page.html")));
    if (!file.open(QIODevice::WriteOnly) || file.write(largePage().toUtf8()) < 0) {
        state.SkipWithError("cannot write the page for Python");
        return;
    }
    file.close();
    // Debian's own Python, where python3-lxml is installed.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    vantorel::bench::replayBaselineTimes(state, python, {QStringLiteral(VANTOREL_WEB_BASELINE_DIR "/lxml_baseline.py"), file.fileName()},
                                         "lxml_baseline.py did not run (is python3-lxml installed?)");
}
BENCHMARK(BM_LxmlLargePage)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
