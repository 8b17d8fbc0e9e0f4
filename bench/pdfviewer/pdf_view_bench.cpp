// The page view over a 300-page PDF written by QPdfWriter: from load() until
// the first page is drawn, and from one zoom step until every visible page
// is drawn again. Rendering runs on the renderer's worker thread; the time
// is wall-clock until the view reports the pages drawn.

#include "features/pdfviewer/views/pdf_page_view.h"
#include "support/pdf/make_pdf.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using vantorel::pdfviewer::PdfPageView;

namespace {

const QString& bigPdf()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("big.pdf"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(vantorel::testing::makePdf(300, [](int page) {
            QStringList lines;
            for (int i = 0; i < 30; ++i)
                lines.append(QStringLiteral("%1쪽 %2행: 회의 노트와 계획서의 본문 텍스트 Lorem ipsum dolor").arg(page + 1).arg(i + 1));
            return lines;
        }));
        return file;
    }();
    return path;
}

// Runs the event loop until the view reports its visible pages drawn.
bool waitDrawn(PdfPageView& view)
{
    QEventLoop loop;
    bool drawn = false;
    const auto connection = QObject::connect(&view, &PdfPageView::visiblePagesRendered, &loop, [&] {
        drawn = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return drawn;
}

void BM_FirstPageAfterOpen(benchmark::State& state)
{
    const QString path = bigPdf();
    for (auto _ : state) {
        QPdfDocument document;
        QPdfSearchModel search;
        search.setDocument(&document);
        PdfPageView view(&document, &search);
        view.resize(1280, 800);
        view.show();
        QElapsedTimer clock;
        clock.start();
        document.load(path);
        view.zoomIn();
        if (!waitDrawn(view))
            state.SkipWithError("the first page was not drawn");
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_FirstPageAfterOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ZoomStep(benchmark::State& state)
{
    QPdfDocument document;
    QPdfSearchModel search;
    search.setDocument(&document);
    PdfPageView view(&document, &search);
    view.resize(1280, 800);
    view.show();
    document.load(bigPdf());
    waitDrawn(view);
    bool in = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        in ? view.zoomIn() : view.zoomOut();
        in = !in;
        if (!waitDrawn(view))
            state.SkipWithError("the pages were not drawn again");
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ZoomStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
