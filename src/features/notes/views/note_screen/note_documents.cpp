// The notes screen's canvases and PDFs: the create-canvas dialog, the PDF
// import with its progress dialog, the rows' menus and the dialogs that ask
// before a canvas or PDF is renamed or deleted.

#include "common/theme/app_theme.h"
#include "common/widgets/app_dialog.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/canvas/views/create_canvas_dialog.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_document_areas.h"
#include "features/notes/views/note_screen/note_editor_tools.h"
#include "features/pdfviewer/view_models/pdf_view_model.h"
#include "features/pdfviewer/views/pdf_processing_progress_dialog.h"
#include "platform/file_dialogs/file_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace {

// The dark dialogs of the canvas and PDF rows.
void darken(common::AppDialog* dialog)
{
    dialog->setCardColor(common::themecolors::grey800);
    dialog->titleLabel()->setStyleSheet(QStringLiteral("color: white;"));
}

} // namespace

// Gives the editor tools their ways out of the text: openCanvas takes an index into the canvas
// list and returns at once, openPdf is awaited by the link handler. Both hold a guarded pointer,
// so a call after the screen has gone does nothing.
void NoteScreen::wireDocuments()
{
    tools_->openCanvas = [self = QPointer<NoteScreen>(this)](int index) {
        async::runDetached([self, index]() -> QCoro::Task<> {
            if (self)
                co_await self->state().selectCanvas(index);
        }, "open a linked canvas");
    };
    tools_->openPdf = [self = QPointer<NoteScreen>(this)](pdfviewer::PdfDocumentRow row) -> QCoro::Task<> {
        if (self)
            co_await self->state().navigateToPdf(row);
    };
}

canvas::ExcalidrawScreen* NoteScreen::canvasEditor() const { return canvasArea_->editor(); }

pdfviewer::PdfViewerWidget* NoteScreen::pdfViewer() const { return pdfArea_->viewer(); }

void NoteScreen::setCanvasEditorOptions(canvas::ExcalidrawScreenOptions options)
{
    canvasArea_->setEditorOptions(std::move(options));
}

void NoteScreen::showCreateCanvasDialog()
{
    // The dialog's callback is an ordinary function, so the creation runs detached with its own
    // copy of the title and does not depend on the dialog staying open.
    auto* dialog = new canvas::CreateCanvasDialog(this, [self = QPointer<NoteScreen>(this)](QString title) {
        async::runDetached([self, title]() -> QCoro::Task<> {
            if (self)
                co_await self->state().createNewCanvas(title);
        }, "create canvas");
    });
    dialog->setObjectName(QStringLiteral("createCanvasDialog"));
    dialog->open();
}

// Runs an import in three stages: the file picker, the progress dialog, then processPickedPdf. The
// dialog's two callbacks end it, either opening the imported PDF or showing an error. A cancelled
// picker gives an empty list and ends it quietly.
QCoro::Task<> NoteScreen::selectPdfFile()
{
    QPointer<NoteScreen> self(this);
    try {
        vlog::info("📁 PDF 파일 선택 시작...");
        // Named: g++ 12 mishandles a braced list inside the co_await's own expression.
        const QList<platform::FileFilter> filters{{QStringLiteral("PDF"), {QStringLiteral("pdf")}}};
        const QString title = QStringLiteral("PDF 파일 선택");
        // The screen can be destroyed while the picker is open, so self is tested before state_ or
        // any other member is used again.
        const QStringList files = co_await platform::systemFileDialogs().openFiles(this, title, filters, false);
        if (!self || files.isEmpty() || files.first().isEmpty())
            co_return;
        const platform::PickedFile file = platform::PickedFile::fromPath(files.first());
        vlog::info("✅ PDF 파일 선택됨: ", file.name);
        vlog::info("📊 파일 크기: ", file.size, " bytes");
        vlog::info("📂 파일 경로: ", file.path.value_or(QString()));
        const QString yes = QStringLiteral("있음"), no = QStringLiteral("없음");
        vlog::info("📦 파일 정보: bytes=", file.bytes ? yes : no, ", path=", file.path ? yes : no);
        state::ProviderContainer& container = state_->container();
        // Reset before the dialog and the import start, so the view model does not carry the
        // previous import's state into this one.
        container.notifier(pdfviewer::pdfViewModelProvider).resetState();
        // The callbacks go into the dialog's constructor before a pointer to it exists. This
        // shared slot is filled right after construction and lets them close it; the inner
        // QPointer turns null when the dialog is deleted, which makes close() do nothing.
        auto dialogRef = std::make_shared<QPointer<pdfviewer::PdfProcessingProgressDialog>>();
        const QString name = file.name;
        auto close = [dialogRef] {
            if (*dialogRef)
                (*dialogRef)->done(QDialog::Accepted);
        };
        auto* dialog = new pdfviewer::PdfProcessingProgressDialog(
            container, name,
            [self, close, name] {
                close();
                async::runDetached([self, name]() -> QCoro::Task<> {
                    if (self)
                        co_await self->state().finishPdfImport(name);
                }, "open the imported PDF");
            },
            [self, close] {
                close();
                if (self)
                    self->snack(QStringLiteral("PDF 처리 중 오류가 발생했습니다"), true);
            },
            this);
        dialog->setObjectName(QStringLiteral("pdfProgressDialog"));
        *dialogRef = dialog;
        // open() does not block, so the dialog is already up while the import is awaited below.
        dialog->open();
        co_await state_->processPickedPdf(file);
    } catch (const std::exception& e) {
        vlog::warn("❌ Error selecting PDF file: ", e.what());
        // An exception can surface after an await, when the screen may no longer exist to show the
        // message.
        if (self)
            snack(QStringLiteral("PDF 파일 선택 중 오류가 발생했습니다: ") + QString::fromUtf8(e.what()), true);
    }
}

// The menu opens 60 to the right of the anchor and 30 below it: an anchor at (100, 200) gives
// (160, 230). The actions keep the index from this moment, and renameCanvas and deleteCanvas check
// its range when they run.
void NoteScreen::showCanvasContextMenu(int index, QPoint anchor)
{
    showMenu(anchor + QPoint(60, 30),
             {{QStringLiteral("이름 바꾸기"),
               [this, index] {
                   async::runDetached([self = QPointer<NoteScreen>(this), index]() -> QCoro::Task<> {
                       if (self)
                           co_await self->renameCanvas(index);
                   }, "rename canvas");
               }},
              {QStringLiteral("삭제하기"),
               [this, index] {
                   async::runDetached([self = QPointer<NoteScreen>(this), index]() -> QCoro::Task<> {
                       if (self)
                           co_await self->deleteCanvas(index);
                   }, "delete canvas");
               }}},
             true);
}

// A PDF is addressed by its id, not by its place in the list, so a list that shifts while the menu
// is open cannot turn the deletion to another row.
void NoteScreen::showPdfContextMenu(QString pdfId, QPoint anchor)
{
    showMenu(anchor + QPoint(60, 30), {{QStringLiteral("삭제하기"), [this, pdfId] {
                                           async::runDetached([self = QPointer<NoteScreen>(this), pdfId]() -> QCoro::Task<> {
                                               if (self)
                                                   co_await self->deletePdf(pdfId);
                                           }, "delete PDF");
                                       }}},
             true);
}

// Asks first, then deletes from the confirm button's click rather than after the answer. The
// dialog is closed by hand once the deletion has been awaited, so it stays up while that runs.
QCoro::Task<> NoteScreen::deleteCanvas(int index)
{
    QPointer<NoteScreen> self(this);
    // A menu's index can be out of date by now. With three canvases 0 to 2 pass, while -1 and 3
    // are logged and refused.
    if (index < 0 || index >= state_->canvases().size()) {
        vlog::warn("Invalid canvas index for deletion: ", index);
        co_return;
    }
    // A copy, because the list may change while the dialog is open. The click handler uses it to
    // find the canvas's current index.
    const canvas::CanvasModel canvas = state_->canvases()[index];
    auto* dialog = new common::AppDialog(this, QStringLiteral("다이어그램 삭제"));
    dialog->setObjectName(QStringLiteral("deleteCanvasDialog"));
    darken(dialog);
    QLabel* text = dialog->setText(QStringLiteral("정말로 \"%1\" 다이어그램을 삭제하시겠습니까?").arg(canvas.title));
    text->setStyleSheet(QStringLiteral("color: white;"));
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("deleteCanvasDialogCancel"), common::AppDialog::Reject);
    QPushButton* confirm = dialog->addButton(QStringLiteral("삭제"), QStringLiteral("deleteCanvasDialogConfirm"));
    confirm->setStyleSheet(QStringLiteral("color: %1;").arg(common::themecolors::red.name()));
    // Shared between clicks, so a second click during a running deletion returns at once. It lives
    // on the heap because the detached coroutine can outlast the dialog and its connection.
    auto running = std::make_shared<bool>(false);
    QPointer<common::AppDialog> guard(dialog);
    connect(confirm, &QPushButton::clicked, dialog, [self, guard, running, canvas] {
        if (*running || !self)
            return;
        *running = true;
        async::runDetached([self, guard, running, canvas]() -> QCoro::Task<> {
            // The canvas is found again: the list may have moved meanwhile.
            const int at = self->state().indexOfCanvas(canvas);
            // A negative index means the canvas has left the list meanwhile. Nothing is deleted
            // then, but the dialog still closes.
            if (at >= 0)
                co_await self->state().deleteCanvas(at);
            *running = false;
            // The dialog may have been cancelled and the screen closed during the await, so each
            // is tested on its own.
            if (guard)
                guard->done(QDialog::Accepted);
            if (self)
                self->removeOverlay();
        }, "delete canvas");
    });
    // The answer itself is not needed, since the click handler has done the work. Awaiting it
    // keeps this coroutine going until the dialog closes.
    co_await common::dialogAnswer(dialog);
}

// Built like deleteCanvas, except that the state judges the name: a false result leaves the dialog
// open with the typed text for another try.
QCoro::Task<> NoteScreen::renameCanvas(int index)
{
    QPointer<NoteScreen> self(this);
    if (index < 0 || index >= state_->canvases().size()) {
        vlog::warn("Invalid canvas index for rename: ", index);
        co_return;
    }
    const canvas::CanvasModel canvas = state_->canvases()[index];
    auto* dialog = new common::AppDialog(this, QStringLiteral("다이어그램 이름 변경"));
    dialog->setObjectName(QStringLiteral("renameCanvasDialog"));
    darken(dialog);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(canvas.title, body);
    field->setObjectName(QStringLiteral("renameCanvasDialogField"));
    // Qt also cuts text that is already in the field, so an existing title longer than 100
    // characters appears shortened.
    field->setMaxLength(100);
    field->setPlaceholderText(QStringLiteral("다이어그램 이름을 입력하세요"));
    field->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    column->addWidget(field);
    auto* error = new QLabel(QStringLiteral("이름을 입력해주세요"), body);
    error->setObjectName(QStringLiteral("renameCanvasDialogError"));
    error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(common::themecolors::red.name()));
    error->setVisible(canvas.title.trimmed().isEmpty());
    column->addWidget(error);
    dialog->setBody(body);
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("renameCanvasDialogCancel"), common::AppDialog::Reject);
    QPushButton* save = dialog->addButton(QStringLiteral("저장"), QStringLiteral("renameCanvasDialogConfirm"),
                                          common::AppDialog::Default);
    QPointer<common::AppDialog> guard(dialog);
    auto running = std::make_shared<bool>(false);
    connect(save, &QPushButton::clicked, dialog, [self, guard, running, field, canvas] {
        if (*running || !self || !guard)
            return;
        *running = true;
        // Read at the click, not inside the coroutine, because the field belongs to the dialog and
        // may be deleted during the await.
        const QString name = field->text();
        async::runDetached([self, guard, running, canvas, name]() -> QCoro::Task<> {
            const int at = self->state().indexOfCanvas(canvas);
            // The dialog stays open on a refused name or a failed write.
            const bool close = co_await self->state().renameCanvas(at, name);
            *running = false;
            if (close && guard)
                guard->done(QDialog::Accepted);
        }, "rename canvas");
    });
    // With the old name selected, the first typed character replaces it.
    field->setFocus();
    field->selectAll();
    co_await common::dialogAnswer(dialog);
}

// Unlike the canvas deletion, the dialog closes first and the work follows its answer. The id
// still names the same PDF after the wait, so no index has to be found again.
QCoro::Task<> NoteScreen::deletePdf(QString pdfId)
{
    QPointer<NoteScreen> self(this);
    // If the row is gone, an empty row stands in, so the question can still be asked and the
    // deletion by id still be tried.
    const QString name = pdfviewer::pdfDocumentFileName(state_->pdfRow(pdfId).value_or(pdfviewer::PdfDocumentRow{}));
    auto* dialog = new common::AppDialog(this, QStringLiteral("PDF 문서 삭제"));
    dialog->setObjectName(QStringLiteral("deletePdfDialog"));
    darken(dialog);
    QLabel* text = dialog->setText(QStringLiteral("정말로 \"%1\" 문서를 삭제하시겠습니까?\n\n⚠️ Vector Store에서도 완전히 삭제됩니다.").arg(name));
    text->setStyleSheet(QStringLiteral("color: white;"));
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("deletePdfDialogCancel"), common::AppDialog::Reject);
    QPushButton* confirm =
        dialog->addButton(QStringLiteral("삭제"), QStringLiteral("deletePdfDialogConfirm"), common::AppDialog::Accept);
    confirm->setStyleSheet(QStringLiteral("color: %1;").arg(common::themecolors::red.name()));
    const int answer = co_await common::dialogAnswer(dialog);
    // self is tested first because state_ must not be touched once the screen is gone; closing the
    // dialog in another way than Accept ends here too.
    if (!self || answer != QDialog::Accepted)
        co_return;
    co_await state_->deletePdf(pdfId);
}

} // namespace vantorel::notes
