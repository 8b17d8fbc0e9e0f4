// The PDF processing progress dialog over the view model's state: what each
// phase shows, the bar, the end states with their buttons, and callbacks
// that run once per run whatever redraws follow.

#include "common/theme/app_theme.h"
#include "common/widgets/window_compositing.h"
#include "core/state/provider_container.h"
#include "features/pdfviewer/view_models/pdf_view_model.h"
#include "features/pdfviewer/views/pdf_processing_progress_dialog.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace vantorel;
using pdfviewer::PdfProcessingProgressDialog;
using pdfviewer::PdfProcessingState;
using pdfviewer::PdfProcessingStatus;
using testing::waitFor;

// The window and container are shared, while each test opens a dialog of its own and closes it
// before it ends. The tests drive the dialog by setting the view model's state directly; no real
// run takes place.
class PdfProcessingDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    std::unique_ptr<testing::AppContainer> container;
    std::unique_ptr<QWidget> window;
    // Raised by the dialog's two callbacks and set back to zero before each test, so a count of 1
    // means exactly one call in that test.
    int completions = 0;
    int errors = 0;

    pdfviewer::PdfViewModel& model() { return container->notifier(pdfviewer::pdfViewModelProvider); }
    // Sets the state before building the dialog, so the dialog starts from it and not from what
    // the previous test left. The window is the parent, and the dialog disappears after its
    // buttons close it, so the returned pointer must not be used past that point.
    PdfProcessingProgressDialog* open(const PdfProcessingState& state)
    {
        model().setProcessingState(state);
        auto* dialog = new PdfProcessingProgressDialog(
            *container, QStringLiteral("분기 보고서 2024 최종본.pdf"), [this] { ++completions; }, [this] { ++errors; }, window.get());
        dialog->open();
        return dialog;
    }
    // The default type is enough for visibility, properties and clicks; name QLabel or QPushButton
    // where the text is read.
    template <typename T = QWidget>
    T* part(QWidget* dialog, const char* name)
    {
        return testing::findChild<T>(dialog, QString::fromLatin1(name));
    }
    QString text(QWidget* dialog, const char* name) { return part<QLabel>(dialog, name)->text(); }
    // A widget under a hidden parent counts as not shown either, so this is meaningful only while
    // the dialog is open.
    bool shown(QWidget* dialog, const char* name) { return part(dialog, name)->isVisible(); }

private slots:
    void initTestCase()
    {
        harness = std::make_unique<testing::BackendHarness>();
        QVERIFY(testing::connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        window = std::make_unique<QWidget>();
        window->resize(testing::shotWindowSize());
        window->show();
    }
    void cleanupTestCase()
    {
        // The window goes first because dialogs still under it were built on the container.
        window.reset();
        container.reset();
        testing::disconnectApp();
    }
    void init()
    {
        completions = 0;
        errors = 0;
    }

    void embeddingPhase()
    {
        const PdfProcessingState state = pdfviewer::initialPdfProcessingState.copyWith(
            PdfProcessingStatus::embedding, {.message = QStringLiteral("AI 임베딩 생성 중... (1/4)"), .progress = 0.65});
        PdfProcessingProgressDialog* dialog = open(state);
        // Catches the opening animation in progress, strictly between 0.85 and 1.0; the next wait
        // lets it finish before the contents are checked.
        QVERIFY(waitFor([&] { return dialog->scale() > 0.85 && dialog->scale() < 1.0; }));
        testing::saveScreenshot(window.get(), "pdf_dialog_scaling_in");
        QVERIFY(waitFor([&] { return dialog->scale() == 1.0; }));
        QCOMPARE(text(dialog, "pdfProcessingPhase"), "AI 임베딩 생성 중...");
        QCOMPARE(text(dialog, "pdfProcessingPercent"), "65%");
        QCOMPARE(text(dialog, "pdfStatusMessage"), "AI 임베딩 생성 중... (1/4)");
        QCOMPARE(part(dialog, "pdfStatusIcon")->property("iconColor").value<QColor>(), common::themecolors::purple);
        QVERIFY(shown(dialog, "pdfStatusSpinner"));
        // Buttons and the error box belong to the end states, so a running phase must show none of
        // them.
        QVERIFY(!shown(dialog, "pdfRetryButton") && !shown(dialog, "pdfFinishButton") && !shown(dialog, "pdfErrorBox"));
        testing::saveScreenshot(window.get(), "pdf_dialog_embedding");

        // Esc leaves it open.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());

        // Moves back from 0.65 to 0.1, so the dialog must follow a falling value too.
        model().setProcessingState(state.copyWith(PdfProcessingStatus::uploading, {.progress = 0.1}));
        QCOMPARE(text(dialog, "pdfProcessingPercent"), "10%");
        QWidget* bar = part(dialog, "pdfProgressBar");
        // The percent label changes at once, but the bar glides to its new value, so the drawn
        // fraction is waited for and compared with a small tolerance.
        QVERIFY(waitFor([&] { return qAbs(bar->property("shownFraction").toDouble() - 0.1) < 1e-9; }));
        QCOMPARE(completions + errors, 0);
        // A running phase offers no button and ignores Esc, so the test closes the dialog itself.
        dialog->done(0);
    }

    // Where windows are not composited the frame takes no shadow: the panel
    // shows at its full size at once and follows the run as usual.
    void opaqueFrameShowsWithoutScaling()
    {
        // Set before the dialog is opened and lifted right after, which keeps the override out of
        // later tests. The checks below show that the open dialog stays without effect and scaling
        // once it is lifted.
        common::setWindowsCompositeOverride(false);
        PdfProcessingProgressDialog* dialog =
            open(pdfviewer::initialPdfProcessingState.copyWith(PdfProcessingStatus::uploading, {.progress = 0.1}));
        common::setWindowsCompositeOverride(std::nullopt);
        QVERIFY(!dialog->card()->graphicsEffect());
        // Read without waiting: an animated opening would still be below 1.0 here.
        QCOMPARE(dialog->scale(), 1.0);
        model().setProcessingState(model().state().copyWith(PdfProcessingStatus::completed, {.progress = 1.0}));
        QVERIFY(waitFor([&] { return completions == 1; }));
        QCOMPARE(text(dialog, "pdfProcessingPercent"), "100%");
        QTest::mouseClick(part(dialog, "pdfFinishButton"), Qt::LeftButton);
        // The dialog is not necessarily gone when the click returns, so its removal from the
        // window is waited for.
        QVERIFY(waitFor([&] { return !window->findChild<PdfProcessingProgressDialog*>(); }));
    }

    void errorWithoutMessage()
    {
        PdfProcessingProgressDialog* dialog = open(pdfviewer::initialPdfProcessingState.copyWith(
            PdfProcessingStatus::error, {.message = QStringLiteral("처리 실패"), .progress = 0.1}));
        // The dialog is opened on a state that is already an error, and the callback must still
        // run.
        QVERIFY(waitFor([&] { return errors == 1; }));
        // With no error message there is nothing to put in the box, so it stays hidden while the
        // retry button shows.
        QVERIFY(!shown(dialog, "pdfErrorBox"));
        QVERIFY(shown(dialog, "pdfRetryButton"));
        QCOMPARE(part<QPushButton>(dialog, "pdfFinishButton")->text(), "닫기");
        QVERIFY(!shown(dialog, "pdfStatusSpinner"));
        // Redraws in the same state call nothing more.
        window->resize(window->size() + QSize(10, 10));
        // The status stays at error and just the message is new. This counts as the same end, so
        // the box appears but the callback must not run again.
        model().setProcessingState(model().state().copyWith(PdfProcessingStatus::error, {.errorMessage = QStringLiteral("Exception: 파일 업로드 실패: 403")}));
        // Gives a wrongly repeated callback time to arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(errors, 1);
        QVERIFY(shown(dialog, "pdfErrorBox"));
        QCOMPARE(text(dialog, "pdfErrorText"), "Exception: 파일 업로드 실패: 403");
        testing::saveScreenshot(window.get(), "pdf_dialog_error");

        // "다시 시도" resets the run and closes.
        QTest::mouseClick(part(dialog, "pdfRetryButton"), Qt::LeftButton);
        // The state is reset by the time the click returns; the dialog's removal may take longer
        // and is waited for.
        QCOMPARE(model().state().status, PdfProcessingStatus::idle);
        QCOMPARE(model().state().progress, 0.0);
        QVERIFY(waitFor([&] { return !window->findChild<PdfProcessingProgressDialog*>(); }));
    }

    void completedOnce()
    {
        // Starts in a running phase, so that completion arrives as a change while the dialog is
        // open.
        PdfProcessingProgressDialog* dialog = open(pdfviewer::initialPdfProcessingState.copyWith(PdfProcessingStatus::storing, {.progress = 0.8}));
        model().setProcessingState(model().state().copyWith(PdfProcessingStatus::completed,
                                                            {.message = QStringLiteral("처리 완료!"), .pdfId = QStringLiteral("p1"), .progress = 1.0}));
        QVERIFY(waitFor([&] { return completions == 1; }));
        QCOMPARE(text(dialog, "pdfProcessingPercent"), "100%");
        QCOMPARE(part(dialog, "pdfStatusIcon")->property("iconColor").value<QColor>(), common::themecolors::green);
        QVERIFY(!shown(dialog, "pdfStatusSpinner"));
        QCOMPARE(part<QPushButton>(dialog, "pdfFinishButton")->text(), "완료");
        QVERIFY(!shown(dialog, "pdfRetryButton"));
        // Resizing both the dialog and its window forces new layouts, which must not count as
        // another completion.
        dialog->resize(dialog->size() + QSize(1, 1));
        window->resize(window->size() - QSize(10, 10));
        QTest::qWait(50);
        QCOMPARE(completions, 1);
        QCOMPARE(errors, 0);
        // A new run in the same dialog may end again.
        model().resetState();
        // The reset in between is what makes this a new run. Two completed states in a row would
        // count as one end, as the error test shows for its own status.
        model().setProcessingState(model().state().copyWith(PdfProcessingStatus::completed, {.progress = 1.0}));
        QVERIFY(waitFor([&] { return completions == 2; }));
        QTest::mouseClick(part(dialog, "pdfFinishButton"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return !window->findChild<PdfProcessingProgressDialog*>(); }));
    }
};

QTEST_MAIN(PdfProcessingDialogTest)
#include "pdf_processing_dialog_test.moc"
