// The PDF viewer over the devserver's private bucket with PDFs written by
// QPdfWriter: header, load errors and retry, search with its matches and
// arrows, a drag selection copied with Ctrl+C, zoom bounds and readiness, and
// temporary copies that belong to one view each.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "backend/storage/storage_client.h"
#include "features/pdfviewer/views/pdf_page_view.h"
#include "features/pdfviewer/views/pdf_viewer_widget.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/pdf/make_pdf.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using pdfviewer::PdfViewerWidget;
using testing::await;
using testing::waitFor;

namespace {
const QString password = QStringLiteral("password-123");
// The search totals follow from this count, but the selection check spells out the last page's
// text with a 6, so both must change together.
constexpr int kPages = 6;

// Takes a page index from zero and prints it from one. The search word 노트 stands in the first and
// third lines, twice a page, and "Meeting" once a page; the match counts depend on this.
QStringList notePage(int page)
{
    return {QStringLiteral("%1쪽: 회의 노트 정리").arg(page + 1), QStringLiteral("Meeting summary line"),
            QStringLiteral("다음 노트는 내일")};
}
} // namespace

// The tests share one stored PDF, one signed-in user and one container, but each creates its own
// viewers. Loading goes on after a viewer is shown, so a test has to wait with shown() before it
// touches pages or the document.
class PdfViewerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    std::unique_ptr<testing::AppContainer> container;
    testing::TestUser ann;
    QString storedUrl;

    // A null string leaves its key out of the row, which is how the tests get a document without a
    // name or without a URL. An empty but non-null string would still be inserted.
    pdfviewer::PdfDocumentRow row(const QString& fileName, const QString& url)
    {
        pdfviewer::PdfDocumentRow r{{"id", "p1"}, {"user_id", ann.id}};
        if (!fileName.isNull())
            r.insert("file_name", fileName);
        if (!url.isNull())
            r.insert("storage_url", url);
        return r;
    }
    QString upload(const QString& name, const QByteArray& bytes)
    {
        const backend::BucketApi bucket = testing::appClient().storage().from("pdf-documents");
        await(bucket.upload(name, bytes));
        return bucket.getPublicUrl(name);
    }
    // Returns once the window is active, not once the PDF is loaded.
    std::unique_ptr<PdfViewerWidget> openViewer(const pdfviewer::PdfDocumentRow& r)
    {
        auto viewer = std::make_unique<PdfViewerWidget>(*container, r);
        viewer->resize(testing::shotWindowSize());
        viewer->show();
        activate(viewer.get());
        return viewer;
    }
    // Shortcuts reach only the active window.
    static void activate(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    static bool allRendered(pdfviewer::PdfPageView* pages)
    {
        return waitFor([&] {
            const QList<int> visible = pages->visiblePages();
            // The check for an empty list matters: all_of is true for an empty range, so a view
            // with no visible pages would otherwise pass as rendered.
            return !visible.isEmpty() && std::all_of(visible.begin(), visible.end(), [&](int p) { return pages->isRendered(p); });
        });
    }
    // Loading must be over, the page view ready and visible; a viewer that ended in a load error
    // fails this. The limit is set explicitly because the file has to be downloaded and opened
    // first.
    bool shown(PdfViewerWidget& viewer)
    {
        return waitFor([&] { return !viewer.isLoading() && viewer.pageView()->isReady() && viewer.pageView()->isVisible(); }, 10000);
    }
    template <typename T = QWidget>
    T* part(QWidget* root, const char* name)
    {
        return testing::findChild<T>(root, QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        harness = std::make_unique<testing::BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        QVERIFY(testing::connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(password)));
        // Uploaded after the sign-in, under a folder named by ann's id.
        storedUrl = upload(ann.id + "/" + ann.id + "_1_notes.pdf", testing::makePdf(kPages, notePage));
    }
    void cleanupTestCase()
    {
        container.reset();
        testing::disconnectApp();
    }

    void loadErrorsAndRetry()
    {
        // The row has no URL, so loading ends in an error without a file to ask for.
        auto noUrl = openViewer(row("a.pdf", QString()));
        QVERIFY(waitFor([&] { return !noUrl->isLoading(); }));
        QCOMPARE(part<QLabel>(noUrl.get(), "pdfViewerError")->text(), "PDF 로드 오류: Exception: PDF Storage URL not found");

        const QString name = ann.id + "/" + ann.id + "_2_later.pdf";
        // A URL can be built for an object that does not exist yet; the download then ends in a
        // 404.
        auto missing = openViewer(row("later.pdf", testing::appClient().storage().from("pdf-documents").getPublicUrl(name)));
        QVERIFY(waitFor([&] { return !missing->isLoading(); }));
        QVERIFY(part(missing.get(), "pdfViewerError")->isVisible());
        QCOMPARE(part<QLabel>(missing.get(), "pdfViewerError")->text(), "PDF 로드 오류: Exception: Failed to download PDF: 404");
        // Stores the file under the very name that was missing, so that the retry in the same
        // viewer can succeed with its URL unchanged.
        upload(name, testing::makePdf(1, notePage));
        QTest::mouseClick(part(missing.get(), "pdfViewerRetry"), Qt::LeftButton);
        QVERIFY(shown(*missing));
        // A successful retry must also clear the old error.
        QVERIFY(!missing->errorText());
        QCOMPARE(part<QLabel>(missing.get(), "pdfViewerTitle")->text(), "later.pdf");
        QCOMPARE(missing->document()->pageCount(), 1);
    }

    void headerAndCopies()
    {
        // Without a file name the title and the local copy fall back to different names, "Unknown
        // PDF" and "document.pdf".
        auto unnamed = openViewer(row(QString(), storedUrl));
        // The name tries to step out of its folder; the copy must keep just the last part,
        // same.pdf. The third viewer then has the same file name as this one, which tests that the
        // folders differ.
        auto first = openViewer(row("../same.pdf", storedUrl));
        auto second = openViewer(row("same.pdf", storedUrl));
        QVERIFY(shown(*unnamed) && shown(*first) && shown(*second));
        QCOMPARE(part<QLabel>(unnamed.get(), "pdfViewerTitle")->text(), "Unknown PDF");
        QCOMPARE(QFileInfo(*unnamed->localFilePath()).fileName(), "document.pdf");
        // One folder per view, the copy under its base name only.
        const QString a = *first->localFilePath(), b = *second->localFilePath();
        QCOMPARE(QFileInfo(a).fileName(), "same.pdf");
        QCOMPARE(QFileInfo(b).fileName(), "same.pdf");
        QVERIFY(QFileInfo(a).absolutePath() != QFileInfo(b).absolutePath());
        QVERIFY(QFileInfo(a).absolutePath().startsWith(QDir::tempPath()));
        // Destroying one viewer removes its folder and must leave the other's copy and open
        // document alone. The paths were taken beforehand, as the viewer can no longer be asked.
        first.reset();
        QVERIFY(!QFileInfo::exists(QFileInfo(a).absolutePath()));
        QVERIFY(QFileInfo::exists(b));
        QCOMPARE(second->document()->status(), QPdfDocument::Status::Ready);
        const QString folder = QFileInfo(b).absolutePath();
        second.reset();
        QVERIFY(!QFileInfo::exists(folder));
    }

    void zoomWaitsForReady()
    {
        // Built without openViewer, which would show it and start waiting before the early click
        // can be made.
        auto viewer = std::make_unique<PdfViewerWidget>(*container, row("z.pdf", storedUrl));
        pdfviewer::PdfPageView* pages = viewer->pageView();
        const double before = pages->zoom();
        QTest::mouseClick(part(viewer.get(), "pdfZoomInButton"), Qt::LeftButton); // not ready: nothing
        QCOMPARE(pages->zoom(), before);
        QCOMPARE(before, 1.8);
        viewer->resize(800, 600);
        viewer->show();
        activate(viewer.get());
        QVERIFY(shown(*viewer));
        // The early click is not lost: it left the zoom at 1.8 at first, and is applied when the
        // document becomes ready, giving 1.9.
        QCOMPARE(pages->zoom(), 1.9); // one step in once ready
        QTest::mouseClick(part(viewer.get(), "pdfZoomInButton"), Qt::LeftButton);
        QTest::mouseClick(part(viewer.get(), "pdfZoomInButton"), Qt::LeftButton);
        // Two more steps from 1.9 would reach 2.1, so this shows the upper bound of 2.0.
        QCOMPARE(pages->zoom(), 2.0);
        pages->setFocus();
        QTest::keySequence(pages, QKeySequence::ZoomOut);
        QTest::keySequence(pages, QKeySequence::ZoomOut);
        QTest::keySequence(pages, QKeySequence::ZoomOut);
        // Three steps down from 2.0 pass 1.9 and 1.8 and would reach 1.7, but 1.8 is the lower
        // bound.
        QCOMPARE(pages->zoom(), 1.8);
        // The visible pages must be drawn again after the zoom changes.
        QVERIFY(allRendered(pages));
    }

    void searchSelectAndCopy()
    {
        auto viewer = openViewer(row("notes.pdf", storedUrl));
        QVERIFY(shown(*viewer));
        pdfviewer::PdfPageView* pages = viewer->pageView();
        pages->setFocus();
        QTest::keySequence(pages, QKeySequence::Find);
        QVERIFY(viewer->isSearchPanelOpen());
        auto* field = part<QLineEdit>(viewer.get(), "pdfSearchField");
        testing::typeText(field, "노트");
        // Two matches on each of six pages make 12. Results arrive over time, so the full count is
        // waited for.
        QVERIFY(waitFor([&] { return viewer->matchCount() == 2 * kPages; }, 10000));
        QCOMPARE(part<QLabel>(viewer.get(), "pdfMatchCount")->text(), QStringLiteral("총 %1개 발견").arg(2 * kPages));
        // Matches are numbered from zero, and the first becomes current without a key press.
        QCOMPARE(pages->currentMatch(), 0);

        // Down moves on; up from the first wraps to the last, whose page comes into view.
        QTest::mouseClick(part(viewer.get(), "pdfNextMatch"), Qt::LeftButton);
        QCOMPARE(pages->currentMatch(), 1);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        // Shift+Return goes back: from 1 to 0, then round to 11, the last of the 12 matches, which
        // lies on page index 5.
        QCOMPARE(pages->currentMatch(), 2 * kPages - 1);
        QVERIFY(pages->visiblePages().contains(kPages - 1));
        QVERIFY(allRendered(pages));
        testing::saveScreenshot(viewer.get(), "pdf_viewer_matches");

        // A drag over the first line of the last page selects its text; Ctrl+C copies it.
        pages->verticalScrollBar()->setValue(pages->pageRect(kPages - 1).top());
        // Lets the scroll take effect first, because the viewport points computed below depend on
        // the scroll position.
        QApplication::processEvents();
        // The points are given in page coordinates and converted, so the drag hits the same text
        // whatever the zoom.
        const QPoint from = pages->viewportPointOf(kPages - 1, QPointF(45, 50));
        const QPoint to = pages->viewportPointOf(kPages - 1, QPointF(400, 58)); // beyond the line's end
        QTest::mousePress(pages->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(pages->viewport(), to);
        QTest::mouseRelease(pages->viewport(), Qt::LeftButton, {}, to);
        QVERIFY(pages->selection());
        // The selection holds the whole first line and nothing from the line below, although the
        // drag ends past the text.
        QCOMPARE(pages->selection()->text(), QStringLiteral("6쪽: 회의 노트 정리"));
        QTest::keySequence(pages, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), pages->selection()->text());
        testing::saveScreenshot(viewer.get(), "pdf_viewer_selection");

        // Emptying the field resets the search; Esc closes the panel.
        field->setFocus();
        field->clear();
        // Checked without waiting, since clearing the field takes effect at once.
        QCOMPARE(viewer->matchCount(), 0);
        QVERIFY(!part(viewer.get(), "pdfMatchCount")->isVisible());
        // An index of -1 means that no match is current.
        QCOMPARE(pages->currentMatch(), -1);
        // A second search gives Esc something to clear, so the final count of zero comes from
        // closing the panel and not from the emptied field above.
        testing::typeText(field, "Meeting");
        QVERIFY(waitFor([&] { return viewer->matchCount() == kPages; }, 10000));
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!viewer->isSearchPanelOpen());
        QCOMPARE(viewer->matchCount(), 0);
    }
};

QTEST_MAIN(PdfViewerTest)
#include "pdf_viewer_test.moc"
