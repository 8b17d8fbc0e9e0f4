// The notes screen's PDF documents: the rows, opening one in a tab, the
// import of a picked file, deleting and moving them.

#include "features/notes/view_models/note_screen_state.h"

#include "common/services/backend_providers.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/pdfviewer/repositories/pdf_vector_repository.h"
#include "features/pdfviewer/utils/pdf_utils.h"
#include "features/pdfviewer/view_models/pdf_view_model.h"

namespace vantorel::notes {

using pdfviewer::PdfDocumentRow;
using namespace std::chrono_literals;

// Answers from two things kept here: the PDF rows in lists_.pdfDocuments, searched by id, and the
// pair showPdfViewer_ and selectedPdfId_, which must both be set for a PDF to count as open.
// Picking a row and finishing an import both save the open note, leave the canvas and end in
// showPdf. Deletes and folder moves go through the PDF view model and then loadPdfDocuments, which
// replaces the rows. Coroutines that touch the screen after a co_await hold a QPointer to it and
// stop once it is null.
std::optional<PdfDocumentRow> NoteScreenState::openPdf() const
{
    if (!showPdfViewer_ || !selectedPdfId_)
        return std::nullopt;
    return pdfRow(*selectedPdfId_);
}

// Returns a copy of the first match, so the caller may keep it while a reload replaces the list.
// An id not in the list gives nullopt, which some callers turn into an empty row.
std::optional<PdfDocumentRow> NoteScreenState::pdfRow(const QString& pdfId) const
{
    for (const PdfDocumentRow& row : lists_.pdfDocuments)
        if (pdfviewer::pdfDocumentId(row) == pdfId)
            return row;
    return std::nullopt;
}

// Failures end here in the log, a missing user included, because requireUserId runs inside the
// try. The earlier rows and the loaded flag then stay as they were, and a caller cannot tell from
// the return that the load failed.
QCoro::Task<> NoteScreenState::loadPdfDocuments()
{
    QPointer<NoteScreenState> self(this);
    std::exception_ptr failure;
    QList<PdfDocumentRow> rows;
    try {
        const QString uid = requireUserId();
        // The local shared_ptr keeps the repository alive while the call is suspended, even if the
        // screen goes away meanwhile.
        std::shared_ptr<pdfviewer::PdfVectorRepository> repo = container_.read(pdfviewer::pdfVectorRepositoryProvider);
        rows = co_await repo->getUserPdfs(uid);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        vlog::warn("❌ PDF 문서 로드 오류: ", messageOf(failure));
        co_return;
    }
    // The whole list is replaced, so row edits made locally by dropPdf give way to what the
    // repository returned.
    lists_.pdfDocuments = rows;
    listsLoaded_.pdfs = true;
    vlog::info("📄 Supabase PDF 문서 ", rows.size(), "개 로드 완료");
    notify();
}

// Runs without suspending and saves nothing itself: callers first await saveBeforeMovingOn and
// leaveOpenCanvas.
void NoteScreenState::showPdf(const QString& id, const QString& title, const PdfDocumentRow& row)
{
    tabManager_.openTab(TabItem{id, title, TabType::Pdf, row});
    // An index of -1 means no note is selected, so there is nothing to leave or clear.
    if (selectedNoteIndex_ != -1) {
        leaveOpenNote();
        clearOpenNote();
    }
    selectedPdfId_ = id;
    selectedCanvasIndex_ = -1;
    isGraphView_ = false;
    showPdfViewer_ = true;
    // Comes last so that listeners see the id and the viewer flag together; with only one of them
    // set, openPdf would give no row.
    notify();
}

// The row is taken by value because it is used after two suspensions, when a caller's reference
// could already dangle.
QCoro::Task<> NoteScreenState::navigateToPdf(PdfDocumentRow row)
{
    QPointer<NoteScreenState> self(this);
    try {
        // A failed save does not stop the navigation: saveBeforeMovingOn swallows the exception.
        co_await saveBeforeMovingOn();
        if (!self)
            co_return;
        co_await leaveOpenCanvas(50ms);
        if (!self)
            co_return;
        showPdf(pdfviewer::pdfDocumentId(row), pdfviewer::pdfDocumentFileName(row), row);
    } catch (const std::exception& e) {
        vlog::warn("❌ PDF 선택 중 오류: ", e.what());
        if (self)
            emit message(QStringLiteral("PDF 선택 중 오류가 발생했습니다: ") + QString::fromUtf8(e.what()), true);
    }
}

// Returns normally on failure too; the outcome is in the model's processing state, with the error
// text, and not in a message from the screen. No screen member is used after the first co_await,
// so no QPointer is needed.
QCoro::Task<> NoteScreenState::processPickedPdf(platform::PickedFile file)
{
    pdfviewer::PdfViewModel& model = container_.notifier(pdfviewer::pdfViewModelProvider);
    // The model outlives this screen: the run ends in its state whatever happens here.
    const auto keep = model.shared_from_this();
    auto fail = [&model](const QString& text) {
        model.setProcessingState(model.state().copyWith(pdfviewer::PdfProcessingStatus::error, {.errorMessage = text}));
    };
    std::exception_ptr failure;
    try {
        vlog::info("🔄 Upstage Document Parse 시작...");
        backend::BackendClient& client = common::backendClient(container_);
        const OrderedJson result = co_await pdfviewer::PdfUtils::callUpstageDocumentParse(client, file);
        vlog::info("🎉 Upstage API 분석 완료!");
        const std::optional<QString> text = pdfviewer::PdfUtils::extractTextFromAnalysisResult(result);
        if (!text || text->isEmpty()) {
            vlog::warn("⚠️ 텍스트를 추출할 수 없습니다.");
            fail(QStringLiteral("텍스트를 추출할 수 없습니다."));
            co_return;
        }
        vlog::info("📝 추출된 텍스트 길이: ", text->size(), " 글자");
        // A picked file without a path passes its name in place of the path.
        co_await model.processPdfToVectorStore(*text, file.name, file.path.value_or(file.name), file);
        vlog::info("✅ PDF 처리 완료");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        vlog::warn("❌ PDF 처리 중 오류: ", messageOf(failure));
        fail(messageOf(failure));
    }
}

QCoro::Task<> NoteScreenState::finishPdfImport(QString fileName)
{
    QPointer<NoteScreenState> self(this);
    co_await saveBeforeMovingOn();
    if (!self)
        co_return;
    co_await leaveOpenCanvas(50ms);
    if (!self)
        co_return;
    // The reload has to precede showPdf, since pdfRow finds the new document only in the refreshed
    // list. If the reload failed, the tab opens with an empty row.
    co_await loadPdfDocuments();
    if (!self)
        co_return;
    // The id comes from the model's state, so processing must have set it before this runs;
    // without one, no tab opens and no message appears.
    const std::optional<QString> id = container_.read(pdfviewer::pdfViewModelProvider).pdfId;
    if (!id)
        co_return;
    showPdf(*id, fileName, pdfRow(*id).value_or(PdfDocumentRow{}));
    emit message(QStringLiteral("PDF 파일이 추가되었습니다: ") + fileName, false);
}

QCoro::Task<> NoteScreenState::deletePdf(QString pdfId)
{
    QPointer<NoteScreenState> self(this);
    // Read before the delete, because the reload below drops the row and the closing message still
    // needs its name.
    const QString name = pdfviewer::pdfDocumentFileName(pdfRow(pdfId).value_or(PdfDocumentRow{}));
    std::exception_ptr failure;
    bool deleted = false;
    try {
        deleted = co_await container_.notifier(pdfviewer::pdfViewModelProvider).deletePdf(pdfId);
        if (self && deleted) {
            // Compared after the await, as the user may have opened another PDF meanwhile; that
            // one stays on screen.
            if (selectedPdfId_ == pdfId) {
                selectedPdfId_.reset();
                showPdfViewer_ = false;
                notify();
            }
            co_await loadPdfDocuments();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        vlog::warn("❌ PDF 삭제 오류: ", messageOf(failure));
        emit message(QStringLiteral("문서 삭제 중 오류가 발생했습니다: ") + messageOf(failure), true);
        co_return;
    }
    if (deleted)
        emit message(name + QStringLiteral(" 문서가 삭제되었습니다."), false);
}

QCoro::Task<> NoteScreenState::dropPdf(QString pdfId, FolderTarget target)
{
    QPointer<NoteScreenState> self(this);
    // An empty target stands for the root.
    const bool toRoot = !target;
    try {
        const std::optional<PdfDocumentRow> row = pdfRow(pdfId);
        if (!row)
            co_return;
        const QString oldName = pdfviewer::pdfDocumentFileName(*row);
        // hasDuplicatePdfTitle is not told which row is moving, so for a drop on the row's own
        // folder the row could count as its own duplicate and be renamed for nothing.
        const bool sameFolder = pdfFolderOf(*row) == target;
        QString newName = sameFolder ? oldName
                                           : uniqueTitleForMove(hasDuplicatePdfTitle(lists_.pdfDocuments, target, oldName),
                                                                oldName);
        pdfviewer::PdfViewModel& model = container_.notifier(pdfviewer::pdfViewModelProvider);
        if (newName != oldName) {
            const bool renamed = co_await model.renamePdf(newName, pdfId);
            if (!self)
                co_return;
            if (!renamed) {
                // The row keeps the stored name, and no rename is reported.
                emit message(QStringLiteral("PDF 이름 변경 중 오류가 발생했습니다"), true);
                newName = oldName;
            }
        }
        // Searches the list afresh instead of reusing the earlier copy: the rename may have
        // suspended, and a reload in that time replaces the rows.
        for (PdfDocumentRow& row : lists_.pdfDocuments) {
            if (pdfviewer::pdfDocumentId(row) != pdfId)
                continue;
            // The root is written as an explicit null, so the key stays in the row.
            row.insert(QStringLiteral("folder_id"), target ? QJsonValue(*target) : QJsonValue(QJsonValue::Null));
            row.insert(QStringLiteral("file_name"), newName);
        }
        // Shows the row in its new place before the server call is awaited.
        notify();
        if (toRoot)
            vlog::info("📥 UI 업데이트 완료: PDF ", pdfId, "를 루트로 이동, 이름: ", newName);
        else
            vlog::info("📥 UI 업데이트 완료: PDF ", pdfId, "의 folder_id를 ", *target, "로 변경, 이름: ", newName);
        co_await movePdfToFolder(pdfId, target);
        if (!self)
            co_return;
        vlog::info(toRoot ? "📥 서버 업데이트 완료 (루트)" : "📥 서버 업데이트 완료");
        if (newName != oldName)
            emit message(renameMessage(oldName, newName), false);
    } catch (const std::exception& e) {
        vlog::warn(toRoot ? "❌ PDF 루트 이동 오류: " : "❌ PDF 이동 오류: ", e.what());
    }
}

QCoro::Task<> NoteScreenState::movePdfToFolder(QString pdfId, FolderTarget target)
{
    QPointer<NoteScreenState> self(this);
    std::exception_ptr failure;
    try {
        const bool moved = co_await container_.notifier(pdfviewer::pdfViewModelProvider).movePdfToFolder(target, pdfId);
        if (!self || !moved)
            co_return;
        // loadPdfDocuments handles its own errors, so a move that succeeded is still announced
        // when the reload fails.
        co_await loadPdfDocuments();
        if (!self)
            co_return;
        emit message(target ? QStringLiteral("PDF가 폴더로 이동되었습니다.") : QStringLiteral("PDF가 루트로 이동되었습니다."),
                     false);
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception may arrive after the screen is gone, so self is tested again before the signal
    // is emitted.
    if (self && failure) {
        vlog::warn("❌ PDF 폴더 이동 오류: ", messageOf(failure));
        emit message(QStringLiteral("PDF 이동 중 오류가 발생했습니다: ") + messageOf(failure), true);
    }
}

} // namespace vantorel::notes
