/*
 * Drives the import of one PDF through upload, short pauses and vector storage, publishing a new
 * state at each phase. Rename, move and delete are thin calls to the same repository, which is
 * fetched when the state is built. Failures do not leave the coroutines as exceptions: they are
 * logged and become an empty id or false, and the import also publishes an error state. Since the
 * view model can be unmounted during a wait, the import asks mounted() again before it publishes.
 */
#include "features/pdfviewer/view_models/pdf_view_model.h"

#include "common/services/signed_in_user.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "core/error_text.h"
#include "features/pdfviewer/repositories/pdf_vector_repository.h"

#include <QCoroTimer>

namespace vantorel::pdfviewer {

const state::NotifierProvider<PdfViewModel> pdfViewModelProvider;

PdfProcessingState PdfViewModel::build()
{
    repository_ = ref().read(pdfVectorRepositoryProvider);
    return initialPdfProcessingState;
}

std::optional<QString> PdfViewModel::signedInUserId() const
{
    const QString id = ref().read(common::signedInUserIdProvider);
    // The provider reports signed out as an empty id; callers here test for none instead.
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

void PdfViewModel::set(PdfProcessingStatus status, const PdfProcessingState::Changes& changes)
{
    setState(state().copyWith(status, changes));
}

void PdfViewModel::resetState() { setState(initialPdfProcessingState); }

QCoro::Task<std::optional<QString>> PdfViewModel::processPdfToVectorStore(QString text, QString fileName, QString filePath,
                                                                          platform::PickedFile file)
{
    // Keeps the view model alive until the run ends, as the coroutine would otherwise hold only a
    // bare this across its awaits. The object must therefore be owned by a shared_ptr.
    const auto self = shared_from_this();
    vlog::info("📄 PDF 처리 시작: ", fileName, " (폴더: ", "루트", ")");
    const std::optional<QString> userId = signedInUserId();
    if (!userId) {
        set(PdfProcessingStatus::error, {.errorMessage = QStringLiteral("로그인이 필요합니다")});
        co_return std::nullopt;
    }
    // Repository and pauses are copied for the whole run, so changing waits meanwhile affects only
    // later runs.
    const std::shared_ptr<PdfVectorRepository> repository = repository_;
    const Waits pauses = waits;
    std::exception_ptr failure;
    try {
        set(PdfProcessingStatus::uploading, {.message = QStringLiteral("Supabase Storage에 업로드 중..."), .progress = 0.1});
        // The file is passed by copy and the user id was read once above, so a sign-out during the
        // run does not change whose document is stored.
        const QString storageUrl = co_await repository->uploadPdfToStorage(fileName, file, *userId);
        if (!mounted())
            co_return std::nullopt;
        set(PdfProcessingStatus::uploading,
            {.message = QStringLiteral("파일 업로드 완료"), .progress = 0.2, .storageUrl = storageUrl});
        // Leaving after any of these pauses means that the storing step is not started.
        co_await QCoro::sleepFor(pauses.afterUpload);
        if (!mounted())
            co_return std::nullopt;
        set(PdfProcessingStatus::extracting, {.message = QStringLiteral("PDF 텍스트 추출 완료"), .progress = 0.4});
        co_await QCoro::sleepFor(pauses.afterExtracting);
        if (!mounted())
            co_return std::nullopt;
        set(PdfProcessingStatus::embedding, {.message = QStringLiteral("AI 임베딩 생성 준비 중..."), .progress = 0.6});
        co_await QCoro::sleepFor(pauses.beforeStoring);
        if (!mounted())
            co_return std::nullopt;
        set(PdfProcessingStatus::storing, {.message = QStringLiteral("Vector Store에 저장 중..."), .progress = 0.8});
        vlog::info("📄 PDF 저장 중: ", fileName);
        // Called between awaits of the run, never inside a notification.
        const PdfVectorRepository::Progress onProgress = [this, self](int current, int total) {
            // A report that arrives after unmounting is dropped. Otherwise the chunk count maps
            // onto 0.6 to 0.8: chunk 3 of 4 gives 0.6 + 0.15 = 0.75.
            if (!mounted())
                return;
            set(PdfProcessingStatus::embedding,
                {.message = QStringLiteral("AI 임베딩 생성 중... (%1/%2)").arg(current).arg(total),
                 .progress = 0.6 + 0.2 * double(current) / double(total)});
        };
        const QString pdfId = co_await repository->storePdfInVectorStore(text, fileName, filePath, onProgress, storageUrl, *userId);
        // The document is already stored at this point, so its id is returned even when there is
        // no state left to publish to.
        if (!mounted())
            co_return pdfId;
        set(PdfProcessingStatus::completed, {.message = QStringLiteral("처리 완료!"), .pdfId = pdfId, .progress = 1.0});
        co_return pdfId;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString error = errorText(failure);
    if (mounted())
        set(PdfProcessingStatus::error, {.errorMessage = error, .message = QStringLiteral("처리 실패")});
    vlog::error("❌ PDF 처리 실패: ", error);
    co_return std::nullopt;
}

// Shared path of rename and move. The failure text is a bare pointer read after the await, so
// callers must pass something that lives that long; both pass literals.
QCoro::Task<bool> PdfViewModel::asSignedInUser(std::function<QCoro::Task<>(QString userId)> call, const char* failureLog)
{
    const std::optional<QString> userId = signedInUserId();
    if (!userId)
        co_return false;
    std::exception_ptr failure;
    try {
        // The call object is a by-value parameter and stays in this coroutine's frame, which keeps
        // the repository captured by the lambda alive until the awaited task ends.
        co_await call(*userId);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error(failureLog, errorText(failure));
    co_return false;
}

QCoro::Task<bool> PdfViewModel::renamePdf(QString newFileName, QString pdfId)
{
    // Not a coroutine itself: it hands back the helper's task, so the lambda must capture copies,
    // as these parameters are gone once this function returns.
    const std::shared_ptr<PdfVectorRepository> repository = repository_;
    return asSignedInUser([repository, newFileName, pdfId](QString userId) { return repository->renamePdf(newFileName, pdfId, userId); },
                          "❌ PDF 파일명 변경 실패: ");
}

QCoro::Task<bool> PdfViewModel::movePdfToFolder(std::optional<QString> folderId, QString pdfId)
{
    // A folder id of none is passed on unchanged, not treated as an error.
    const std::shared_ptr<PdfVectorRepository> repository = repository_;
    return asSignedInUser([repository, folderId, pdfId](QString userId) { return repository->movePdfToFolder(folderId, pdfId, userId); },
                          "❌ PDF 폴더 이동 실패: ");
}

QCoro::Task<bool> PdfViewModel::deletePdf(QString pdfId)
{
    // Does not go through asSignedInUser(), which would stop without a user; here none is handed
    // to the repository as it is.
    const std::optional<QString> userId = signedInUserId();
    const std::shared_ptr<PdfVectorRepository> repository = repository_;
    std::exception_ptr failure;
    try {
        co_await repository->deletePdf(pdfId, userId);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("❌ PDF 삭제 실패: ", errorText(failure));
    co_return false;
}

} // namespace vantorel::pdfviewer
