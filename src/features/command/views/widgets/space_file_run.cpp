/*
 * Turns picked files, videos and notes into rows of a temporary private space, then gives that
 * space its real settings and members. run() creates the space, handles the items one after
 * another and hands over to finishAgain(), which can be called again alone when just the finishing
 * failed. Item failures are logged and gathered in itemFailed_, while a cancel travels as a
 * RunCancelled exception from check() up to run() or finishAgain(), which delete the space.
 * Handlers store the exception and act on it after the catch block, because co_await is not
 * allowed inside one.
 */
#include "features/command/views/widgets/space_file_run.h"

#include "common/knowledge/document_parse_client.h"
#include "common/knowledge/service_bases.h"
#include "common/knowledge/space_vector_store_service.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "common/services/signed_in_user.h"
#include "core/delta/delta.h"
#include "core/delta/delta_to_markdown.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "core/time.h"
#include "features/command/repo/spaces_repository.h"
#include "features/command/service/supabase_document_processor.h"
#include "features/command/service/youtube_transcript_client.h"
#include "features/command/view_models/spaces_view_model.h"

#include <QJsonObject>

namespace vantorel::command {

namespace knowledge = common::knowledge;

namespace {

// Rethrows the stored exception so that a catch clause can test its type. `failure` must not be
// null, which std::rethrow_exception does not allow; the callers pass one that a catch block has
// captured.
bool isCancellation(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RunCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// The object has to be owned by a std::shared_ptr: run(), finishAgain() and discardUnfinished()
// call shared_from_this(), which throws std::bad_weak_ptr without such an owner.
SpaceFileRun::SpaceFileRun(state::ProviderContainer& container, SpaceInfo info)
    : container_(container), spaces_(container.read(spacesRepositoryProvider)), info_(std::move(info))
{
}

// Defined here because the header only declares SupabaseDocumentProcessor, and the unique_ptr
// member needs the complete type to delete it.
SpaceFileRun::~SpaceFileRun() = default;

// Sets a flag that the next check() turns into an exception; a request in flight is not
// interrupted. Nothing resets the flag, so a cancelled object cannot be used for another run.
void SpaceFileRun::cancel()
{
    cancelled_ = true;
    onProgress = {};
}

void SpaceFileRun::check() const
{
    if (cancelled_)
        throw RunCancelled();
}

// An absent `progress` keeps the bar where it is, so a step can change its text without knowing
// the fraction. The lines are stored even when nobody listens.
void SpaceFileRun::show(const QString& status, std::optional<double> progress)
{
    lines_.uploadStatus = status;
    if (progress)
        lines_.uploadProgress = *progress;
    if (onProgress && !cancelled_)
        onProgress(lines_);
}

void SpaceFileRun::detail(const QString& text)
{
    lines_.processingDetail = text;
    if (onProgress && !cancelled_)
        onProgress(lines_);
}

// Falls back to the bare text when the Delta cannot be converted, so the note still yields
// something to embed. Inserts that are not strings are left out: "Hello ", an image object and
// "world" give "Hello world".
QString SpaceFileRun::extractNoteContent(const QJsonArray& ops)
{
    try {
        return deltaToMarkdown(Delta::fromJson(ops));
    } catch (const std::exception& e) {
        vlog::error("❌ Markdown 변환 오류: ", e.what());
    }
    QString text;
    for (const QJsonValue& op : ops) {
        const QJsonValue insert = op.toObject().value(QStringLiteral("insert"));
        if (op.isObject() && insert.isString())
            text += insert.toString();
    }
    return text;
}

QCoro::Task<SpaceFileRun::Report> SpaceFileRun::run(Items items)
{
    // Keeps the run alive across its suspensions, even when the caller drops its own pointer while
    // a request is under way.
    const auto self = shared_from_this();
    items_ = std::move(items);
    // Web results count too, although they get no step of their own here and just pass through to
    // done(): one file and one web result show the file as 1/2. Web results alone are therefore
    // enough to create a space.
    const int total = int(items_.files.size() + items_.youtubeUrls.size() + items_.notes.size() + items_.webResults.size());
    Report report;
    // Nothing selected returns the default report, whose outcome is Failed with an empty error; no
    // space is created.
    if (total == 0)
        co_return report;
    lines_ = {};
    show(QStringLiteral("업로드 준비 중..."), 0.0);
    std::exception_ptr failure;
    try {
        check();
        const QString userId = container_.read(common::signedInUserIdProvider);
        if (userId.isEmpty())
            throw Error(QStringLiteral("로그인된 사용자가 없습니다"), QStringLiteral("signed_out"));
        // The storage id is already the final one: handleCompletedUpload() finds the row by it and
        // replaces the placeholder title, description and visibility.
        QJsonObject row;
        row.insert(QStringLiteral("title"), QStringLiteral("임시 공간"));
        row.insert(QStringLiteral("description"), QStringLiteral("콘텐츠 처리 중..."));
        row.insert(QStringLiteral("storage_id"), info_.storageId);
        row.insert(QStringLiteral("owner_id"), userId);
        row.insert(QStringLiteral("visibility"), QStringLiteral("private"));
        // The id is stored before the next check(), so a cancel that came during the insert still
        // finds the space to delete.
        tempSpaceId_ = co_await spaces_->insertSpace(row);
        vlog::info("임시 공간 생성됨: ", *tempSpaceId_);
        check();

        const common::Environment environment = container_.read(common::environmentProvider);
        processor_ = std::make_unique<SupabaseDocumentProcessor>(
            spaces_, knowledge::DocumentParseClient(common::backendClient(container_), environment), info_.storageId,
            container_.read(knowledge::spaceVectorStoreServiceProvider), knowledge::spreadsheetServiceBase(environment));
        // Captures a weak pointer because the run owns the processor: a shared one would form a
        // cycle and neither would be freed. A run that is already gone counts as cancelled.
        processor_->cancelled = [weak = std::weak_ptr<SpaceFileRun>(self)] {
            const auto run = weak.lock();
            return !run || run->cancelled_;
        };
        // Drops what an earlier run() on this object gathered, or done() would report its files
        // and failures again.
        fileIds_.clear();
        transcripts_.clear();
        itemFailed_ = false;
        int done = 0;
        for (const platform::PickedFile& file : items_.files) {
            check();
            // The items share the first 0.8 of the bar, and the finishing starts at 0.9. The
            // fraction counts the items already behind: with five in all, the third starts at 2 *
            // 0.8 / 5 = 0.32.
            show(QStringLiteral("파일 처리 중... (%1/%2) - %3").arg(done + 1).arg(total).arg(file.name), done * 0.8 / total);
            co_await processFile(file);
            ++done;
        }
        for (const QString& url : items_.youtubeUrls) {
            check();
            show(QStringLiteral("YouTube 자막 처리 중... (%1/%2)").arg(done + 1).arg(total), done * 0.8 / total);
            co_await processVideo(url);
            ++done;
        }
        if (!items_.notes.isEmpty()) {
            check();
            // One fraction serves all the notes, since processNote() changes only the text.
            show(QStringLiteral("노트 처리 중..."), done * 0.8 / total);
            co_await processSelectedNotes();
            done += int(items_.notes.size());
        }
        check();
        // finishAgain() catches its own failures and returns them as a report, so a failed
        // finishing does not reach the handler below and the filled space is kept for another try.
        co_return co_await finishAgain();
    } catch (...) {
        failure = std::current_exception();
    }
    if (isCancellation(failure)) {
        vlog::info("불완전한 업로드로 인한 공간 삭제: ", tempSpaceId_.value_or(QString()));
        co_await deleteTemporarySpace();
        report.outcome = Outcome::Cancelled;
        co_return report;
    }
    report.error = messageOf(failure);
    vlog::error("처리 실패: ", report.error);
    // A run that failed outside its items leaves nothing behind; the next run starts afresh.
    co_await deleteTemporarySpace();
    // Cleared without calling onProgress, so a listener keeps the last lines it was told.
    lines_ = {};
    report.outcome = Outcome::Failed;
    co_return report;
}

// Relies on what run() left behind: the space id, the file ids, the transcripts and itemFailed_. A
// failure keeps tempSpaceId_, so the caller may repeat this step or drop the space with
// discardUnfinished().
QCoro::Task<SpaceFileRun::Report> SpaceFileRun::finishAgain()
{
    const auto self = shared_from_this();
    Report report;
    std::exception_ptr failure;
    try {
        check();
        show(QStringLiteral("공간 정보 업데이트 중..."), 0.9);
        co_await handleCompletedUpload();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (isCancellation(failure)) {
            co_await deleteTemporarySpace();
            report.outcome = Outcome::Cancelled;
            co_return report;
        }
        report.error = messageOf(failure);
        vlog::error("공간 처리 오류: ", report.error);
        // No fraction is passed, so the bar stays at 0.9 beside the error text.
        show(QStringLiteral("오류 발생: ") + report.error);
        report.outcome = Outcome::FinishingFailed;
        co_return report;
    }
    // Set before the last show(), so a listener that asks holdsUnfinishedSpace() there already
    // gets false.
    finished_ = true;
    show(QStringLiteral("모든 콘텐츠 처리 완료!"), 1.0);
    co_return done();
}

// The ids need not line up with the files: a file whose step throws before its id is appended adds
// none, so three files with the second failing that way give two ids. Failed items show in
// hasErrors alone; the outcome is still Done.
SpaceFileRun::Report SpaceFileRun::done()
{
    SpaceFileResult result;
    result.files = items_.files;
    result.fileIds = fileIds_;
    result.spaceInfo = info_;
    result.hasErrors = itemFailed_;
    result.youtubeTranscripts = transcripts_;
    result.selectedNotes = items_.notes;
    result.selectedWebResults = items_.webResults;
    Report report;
    report.outcome = Outcome::Done;
    report.result = std::move(result);
    return report;
}

// Documents go through the processor; other files are uploaded and get a row here that is
// "processed" from the start, with no call to vectorise(). A failure other than a cancel ends at
// this method, so the next file still gets its turn.
QCoro::Task<> SpaceFileRun::processFile(platform::PickedFile file)
{
    std::exception_ptr failure;
    try {
        if (SupabaseDocumentProcessor::isDocumentFile(file)) {
            const auto status = [this](const QString& text) { show(text); };
            const QString fileId = co_await processor_->processDocumentWithUpstage(file, status, *tempSpaceId_);
            // Added before the status is read, so a document that ended as "error" is still listed
            // among the ids.
            fileIds_.append(fileId);
            // The processor records a failed document as its one "error" row.
            const std::optional<QString> stored = co_await spaces_->getFileStatus(fileId);
            if (!stored || *stored != QLatin1String("processed"))
                itemFailed_ = true;
        } else {
            const QString fileId = co_await processor_->uploadFileToStorage(file);
            check();
            QJsonObject row =
                SpacesRepository::spaceFileRow(fileId, *tempSpaceId_, file.name, file.extension(), QStringLiteral("processed"));
            co_await spaces_->insertSpaceFile(row);
            fileIds_.append(fileId);
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isCancellation(failure))
        std::rethrow_exception(failure);
    itemFailed_ = true;
    vlog::error("파일 처리 오류 (", file.name, "): ", messageOf(failure));
}

// Without a transcript the video ends before any row is written. The extraction stands outside the
// try block, so an exception from it goes on to run() instead of being counted as an item failure.
QCoro::Task<> SpaceFileRun::processVideo(QString url)
{
    vlog::info("🎬 YouTube 자막 추출 시작: ", url);
    const YouTubeTranscriptClient transcripts(container_.read(common::environmentProvider));
    const std::optional<YouTubeTranscriptResponse> transcript = co_await transcripts.extractYouTubeTranscript(url);
    check();
    if (!transcript) {
        vlog::error("❌ 자막 추출 실패: ", url);
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await processYouTubeTranscript(*transcript);
        // Reached only when the row is complete, so done() hands on just the transcripts that were
        // embedded.
        transcripts_.append(*transcript);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isCancellation(failure))
        std::rethrow_exception(failure);
    itemFailed_ = true;
    vlog::error("❌ YouTube 자막 처리 오류 (", url, "): ", messageOf(failure));
}

QCoro::Task<> SpaceFileRun::setStatus(QString fileId, QString status)
{
    co_await spaces_->setFileStatus(*tempSpaceId_, fileId, status);
}

// Expects the item's row to exist, as it ends by changing its status. The check() in the callback
// throws into the store's call, which lets a cancel act between two messages; the one after the
// call keeps "processed" from being written when the cancel came later.
QCoro::Task<> SpaceFileRun::vectorise(QString text, QString fileId, QString name, QJsonObject metadata)
{
    const knowledge::SpaceVectorStoreService::Progress progress = [this](const knowledge::VectorProcessingProgress& p) {
        check();
        vlog::info("✅ ", p.message);
        detail(p.message);
    };
    const std::shared_ptr<knowledge::SpaceVectorStoreService> store = container_.read(knowledge::spaceVectorStoreServiceProvider);
    const std::optional<QJsonObject> fileMetadata = metadata;
    co_await store->processSpaceDocument(text, fileId, name, *tempSpaceId_, fileMetadata, progress);
    check();
    const QString processed = QStringLiteral("processed");
    co_await setStatus(fileId, processed);
}

// Lets no exception out, so the caller can go on with the failure that led here.
QCoro::Task<> SpaceFileRun::markError(QString fileId)
{
    // The item's one row tells that it is not searchable; a failure here is only logged.
    std::exception_ptr failure;
    try {
        const QString error = QStringLiteral("error");
        co_await setStatus(fileId, error);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("❌ 에러 상태 저장 실패: ", messageOf(failure));
}

// The row is inserted as "pending" before the embedding starts. That insert stands outside the try
// block: when it fails there is no row to mark, and the exception goes straight to processVideo().
QCoro::Task<> SpaceFileRun::processYouTubeTranscript(YouTubeTranscriptResponse transcript)
{
    const VideoDetails details =
        co_await videoDetailsFor(transcript, YouTubeVideoClient(container_.read(common::environmentProvider)));
    check();
    const QString text = transcript.transcriptText();
    const QString fileId = youtubeFileId(transcript.videoId);
    QJsonObject row =
        SpacesRepository::spaceFileRow(fileId, *tempSpaceId_, details.title, QStringLiteral("txt"), QStringLiteral("pending"));
    row.insert(QStringLiteral("title"), details.title);
    row.insert(QStringLiteral("author"), details.author);
    row.insert(QStringLiteral("url"), transcript.originalUrl);
    co_await spaces_->insertSpaceFile(row);
    std::exception_ptr failure;
    try {
        check();
        QJsonObject metadata;
        metadata.insert(QStringLiteral("video_id"), transcript.videoId);
        metadata.insert(QStringLiteral("title"), details.title);
        metadata.insert(QStringLiteral("author"), details.author);
        metadata.insert(QStringLiteral("original_url"), transcript.originalUrl);
        metadata.insert(QStringLiteral("language"), transcript.language);
        metadata.insert(QStringLiteral("total_duration"), transcript.totalDuration);
        metadata.insert(QStringLiteral("content_type"), QStringLiteral("youtube_transcript"));
        metadata.insert(QStringLiteral("source_type"), QStringLiteral("youtube"));
        co_await vectorise(text, fileId, details.title, metadata);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled item is not marked, since its row belongs to a space about to be deleted. The
    // rethrow lets processVideo() count the failure and leave the transcript out.
    if (!isCancellation(failure)) {
        vlog::error("❌ YouTube 자막 벡터 처리 오류: ", messageOf(failure));
        co_await markError(fileId);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> SpaceFileRun::processSelectedNotes()
{
    const int count = int(items_.notes.size());
    for (int i = 0; i < count; ++i) {
        check();
        co_await processNote(items_.notes[i], i + 1, count);
    }
}

// Handles its own failures apart from a cancel, so the loop in processSelectedNotes() goes on with
// the next note. `index` counts from 1 and, like `count`, covers the notes alone.
QCoro::Task<> SpaceFileRun::processNote(notes::NoteModel note, int index, int count)
{
    show(QStringLiteral("노트 처리 중... (%1/%2) - %3").arg(index).arg(count).arg(note.title));
    const QString noteId = note.id.value_or(QString());
    QString fileId = noteFileId(noteId);
    bool inserted = false;
    std::exception_ptr failure;
    try {
        const QString text = extractNoteContent(note.content);
        QJsonObject row =
            SpacesRepository::spaceFileRow(fileId, *tempSpaceId_, note.title, QStringLiteral("note"), QStringLiteral("pending"));
        row.insert(QStringLiteral("title"), note.title);
        row.insert(QStringLiteral("author"), QStringLiteral("Note Author"));
        row.insert(QStringLiteral("url"), QJsonValue::Null);
        co_await spaces_->insertSpaceFile(row);
        inserted = true;
        check();
        QJsonObject metadata;
        metadata.insert(QStringLiteral("note_id"), noteId);
        metadata.insert(QStringLiteral("title"), note.title);
        metadata.insert(QStringLiteral("creator_id"), note.creatorId);
        metadata.insert(QStringLiteral("created_at"), timeutil::toIso(note.createdAt));
        metadata.insert(QStringLiteral("content_type"), QStringLiteral("note"));
        metadata.insert(QStringLiteral("source_type"), QStringLiteral("internal_note"));
        metadata.insert(QStringLiteral("is_shared"), note.isShared);
        metadata.insert(QStringLiteral("likes_count"), note.likesCount);
        co_await vectorise(text, fileId, note.title, metadata);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isCancellation(failure))
        std::rethrow_exception(failure);
    itemFailed_ = true;
    vlog::error("❌ 노트 처리 오류 (", note.title, "): ", messageOf(failure));
    // An embedding that failed has a row whose status can be changed. When the conversion or the
    // insert itself failed there is none, so a new row is written as "error" and the note still
    // leaves a trace in the space.
    if (inserted) {
        co_await markError(fileId);
        co_return;
    }
    std::exception_ptr recording;
    try {
        QJsonObject row =
            SpacesRepository::spaceFileRow(fileId, *tempSpaceId_, note.title, QStringLiteral("note"), QStringLiteral("error"));
        co_await spaces_->insertSpaceFile(row);
    } catch (...) {
        recording = std::current_exception();
    }
    if (recording)
        vlog::error("❌ 에러 상태 저장 실패: ", messageOf(recording));
}

// Settings come first, members after. A repeat through finishAgain() starts from the top: it
// writes the settings again and goes through the members from the first one.
QCoro::Task<> SpaceFileRun::handleCompletedUpload()
{
    QJsonObject settings;
    settings.insert(QStringLiteral("title"), info_.title);
    settings.insert(QStringLiteral("description"), info_.description);
    settings.insert(QStringLiteral("visibility"), info_.visibility);
    settings.insert(QStringLiteral("category"), info_.category);
    co_await spaces_->updateSpaceByStorageId(info_.storageId, settings);
    if (tempSpaceId_) {
        SpacesViewModel& spaces = container_.notifier(spacesProvider);
        for (const QString& member : info_.members) {
            check();
            co_await spaces.addMember(*tempSpaceId_, member);
        }
    }
    show(QStringLiteral("공간 생성 완료!"));
}

// Cancels first, which silences onProgress and stops a step that might still be waiting. A
// finished space is left alone.
QCoro::Task<> SpaceFileRun::discardUnfinished()
{
    const auto self = shared_from_this();
    cancel();
    if (!finished_)
        co_await deleteTemporarySpace();
}

// Makes no check(), so it also works after a cancel, and it logs a failure instead of throwing.
// The id is reset only after the deletion succeeded; until then holdsUnfinishedSpace() stays true
// and the deletion can be tried again.
QCoro::Task<> SpaceFileRun::deleteTemporarySpace()
{
    if (!tempSpaceId_)
        co_return;
    const QString spaceId = *tempSpaceId_;
    std::exception_ptr failure;
    try {
        SpacesViewModel& spaces = container_.notifier(spacesProvider);
        co_await spaces.deleteSpace(spaceId);
        tempSpaceId_.reset();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("정리 중 오류 발생: ", messageOf(failure));
}

} // namespace vantorel::command
