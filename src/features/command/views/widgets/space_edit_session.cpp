/*
 * Carries out the edits of a space. A save first registers queued files, links and notes as rows
 * with status "pending", then updates the details and the members, and last turns the new items
 * into text and embeds them, marking their rows "processed" or "error". The newlyAdded_ list
 * carries items from the first stage to the last. An exception while registering or updating
 * details ends the save, while trouble with a single member or a single embedding is logged and
 * passed over. Deletes do not go through the queues and act at once.
 */
#include "features/command/views/widgets/space_edit_session.h"

#include "common/ai_services/chat_initialization_service.h"
#include "common/knowledge/document_parse_client.h"
#include "common/knowledge/service_bases.h"
#include "common/knowledge/space_vector_store_service.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/ordered_json.h"
#include "core/state/provider_container.h"
#include "features/command/repo/spaces_repository.h"
#include "features/command/service/supabase_document_processor.h"
#include "features/command/service/youtube_video_client.h"
#include "features/command/view_models/spaces_view_model.h"
#include "platform/http/http_call.h"

#include <QJsonObject>

namespace vantorel::command {

namespace knowledge = common::knowledge;

namespace {

// Label for progress and log texts: a video titled Intro becomes youtube_Intro, while a file keeps
// its bare name. Two items of the same kind and name share a label, so rows are addressed by
// fileId instead.
QString keyOf(const SpaceEditSession::Registered& item)
{
    switch (item.kind) {
    case SpaceEditSession::Kind::Video:
        return QStringLiteral("youtube_") + item.name;
    case SpaceEditSession::Kind::Note:
        return QStringLiteral("note_") + item.name;
    case SpaceEditSession::Kind::File:
        break;
    }
    return item.name;
}

} // namespace

SpaceEditSession::SpaceEditSession(state::ProviderContainer& container, SpaceModel space)
    : container_(container), spaces_(container.read(spacesRepositoryProvider)), space_(std::move(space))
{
    const common::Environment environment = container_.read(common::environmentProvider);
    // Built in the body, after space_ has taken over the moved argument, because it needs
    // space_.storageId.
    processor_ = std::make_unique<SupabaseDocumentProcessor>(
        spaces_, knowledge::DocumentParseClient(common::backendClient(container_), environment), space_.storageId, nullptr,
        knowledge::spreadsheetServiceBase(environment));
}

SpaceEditSession::~SpaceEditSession() = default;

// The comparison is exact and case-sensitive, so a.pdf and A.pdf count as different entries.
bool SpaceEditSession::hasPendingFile(const QString& name) const
{
    for (const auto& entry : pendingFiles)
        if (entry.first == name)
            return true;
    return false;
}

// Drops every entry with this name; an unknown name leaves the queue as it was.
void SpaceEditSession::removePendingFile(const QString& name)
{
    pendingFiles.removeIf([&](const auto& entry) { return entry.first == name; });
}

// Decides in processNewlyAddedContent whether a file is sent to the parser. The extension is
// lower-cased first, so PDF matches pdf.
bool SpaceEditSession::isDocumentFile(const platform::PickedFile& file)
{
    static const QStringList kinds{QStringLiteral("pdf"), QStringLiteral("hwp"), QStringLiteral("doc"),
                                   QStringLiteral("docx"), QStringLiteral("hwpx"), QStringLiteral("txt")};
    return kinds.contains(file.extension().toLower());
}

// Joins the insert values of the note's ops in order and skips ops that have none. Text is taken
// as it is; an embed is wrapped in a one-element list, printed, and stripped of the outer
// character at each end, so [{image: u}] becomes {image: u}.
QString SpaceEditSession::noteText(const QJsonArray& ops)
{
    QString text;
    for (const QJsonValue& op : ops) {
        const QJsonValue insert = op.toObject().value(QStringLiteral("insert"));
        if (insert.isUndefined() || insert.isNull())
            continue;
        if (insert.isString()) {
            text += insert.toString();
            continue;
        }
        // An embed in the prompts' plain form, "{image: https://…}".
        text += common::ai::prompt_text::plainList(QJsonArray{insert}).mid(1).chopped(1);
    }
    return text;
}

void SpaceEditSession::status(const QString& text)
{
    // The callback is optional; without one, progress texts are dropped.
    if (onStatus)
        onStatus(text);
}

QCoro::Task<> SpaceEditSession::save(Settings settings)
{
    // Holds a reference for the whole coroutine, so the session survives its suspensions even if
    // the dialog lets go of it.
    const auto self = shared_from_this();
    const bool hasNew = !pendingFiles.isEmpty() || !pendingYouTubeUrls.isEmpty() || !pendingNotes.isEmpty();
    if (hasNew) {
        status(QStringLiteral("파일 업로드 중..."));
        co_await uploadAndProcessContent();
    }
    status(QStringLiteral("공간 정보 업데이트 중..."));
    SpacesViewModel::SpaceUpdate update;
    update.title = settings.title.trimmed();
    update.description = settings.description.trimmed();
    update.visibility = settings.visibility;
    update.category = settings.category;
    SpacesViewModel& spaces = container_.notifier(spacesProvider);
    co_await spaces.updateSpace(space_.id, update);
    status(QStringLiteral("멤버십 정보 업데이트 중..."));
    // Rethrows when the update as a whole fails, in which case the embedding below waits for a
    // later save.
    co_await updateMembership(settings);
    // Tests the list rather than hasNew, because an earlier save may have registered items and
    // then thrown. On the retry the queues are empty, yet those items still need embedding.
    if (!newlyAdded_.isEmpty()) {
        status(QStringLiteral("벡터 임베딩 생성 중..."));
        co_await processNewlyAddedContent();
    }
}

// Brings the stored members in line with the wanted ones by difference: with a and b stored and b
// and c wanted, a is removed, c is added and b is not touched.
QCoro::Task<> SpaceEditSession::updateMembership(Settings settings)
{
    vlog::info("🔄 멤버십 업데이트 시작");
    std::exception_ptr failure;
    try {
        SpacesViewModel& spaces = container_.notifier(spacesProvider);
        const QList<QJsonObject> rows = co_await spaces.getSpaceMembers(space_.id);
        // Owner rows are left out, so the removal loop below cannot hit the owner.
        QStringList current;
        for (const QJsonObject& row : rows)
            if (row.value(QStringLiteral("role")).toString() != QLatin1String("owner"))
                current.append(row.value(QStringLiteral("user_id")).toString());
        // Stays empty for any visibility other than members_only, which makes the loop below
        // remove all non-owner members. Duplicates and the owner's id are filtered out, so nobody
        // is added twice.
        QStringList wanted;
        if (settings.visibility == QLatin1String("members_only"))
            for (const QString& id : settings.memberIds)
                if (id != space_.ownerId && !wanted.contains(id))
                    wanted.append(id);
        for (const QString& id : current) {
            if (wanted.contains(id))
                continue;
            std::exception_ptr one;
            // Each removal has its own try, so one failure is logged and the rest go on. Such a
            // failure does not reach the outer catch, and the update still counts as complete;
            // additions below work the same way.
            try {
                co_await spaces.removeMember(space_.id, id);
                vlog::info("멤버 제거: ", id);
            } catch (...) {
                one = std::current_exception();
            }
            if (one)
                vlog::error("❌ 멤버 제거 실패 (", id, "): ", messageOf(one));
        }
        for (const QString& id : wanted) {
            if (current.contains(id))
                continue;
            std::exception_ptr one;
            try {
                co_await spaces.addMember(space_.id, id);
                vlog::info("멤버 추가: ", id);
            } catch (...) {
                one = std::current_exception();
            }
            if (one)
                vlog::error("❌ 멤버 추가 실패 (", id, "): ", messageOf(one));
        }
        vlog::info("✅ 멤버십 업데이트 완료");
        // Leaves before the failure code, which must run only with an exception captured:
        // rethrowing a null exception_ptr is undefined.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString message = messageOf(failure);
    vlog::error("멤버십 업데이트 오류: ", message);
    // Reports before rethrowing, so the listener gets the specific message although the exception
    // also ends save().
    if (onMembershipFailure)
        onMembershipFailure(QStringLiteral("멤버십 업데이트 실패: ") + message);
    std::rethrow_exception(failure);
}

QCoro::Task<> SpaceEditSession::uploadAndProcessContent()
{
    // Taken before the queues shrink and shared by the three loops, as is n. With two files, one
    // link and one note, the link shows as 3/4.
    const int total = int(pendingFiles.size() + pendingYouTubeUrls.size() + pendingNotes.size());
    int n = 0;
    // Each item leaves the queue once it is registered, so a save that fails
    // half-way does not register the earlier ones a second time.
    while (!pendingFiles.isEmpty()) {
        // A copy, so name and file stay valid across the awaits and do not depend on the list
        // entry.
        const auto [name, file] = pendingFiles.first();
        status(QStringLiteral("파일 업로드 중 (%1/%2): %3").arg(++n).arg(total).arg(name));
        // The upload comes first because the row below needs the id it returns.
        const QString fileId = co_await processor_->uploadFileToStorage(file);
        co_await spaces_->insertSpaceFile(
            SpacesRepository::spaceFileRow(fileId, space_.id, name, file.extension(), QStringLiteral("pending")));
        // Appended only after the row exists, since the embedding stage sets the status of that
        // row by fileId. Plain files carry no metadata.
        newlyAdded_.append({fileId, Kind::File, name, file, std::nullopt});
        pendingFiles.removeFirst();
    }
    while (!pendingYouTubeUrls.isEmpty()) {
        const QString link = pendingYouTubeUrls.first();
        status(QStringLiteral("YouTube 처리 중 (%1/%2): %3").arg(++n).arg(total).arg(link));
        const std::optional<YouTubeTranscriptResponse> transcript = co_await extractYouTubeTranscript(link);
        // Without a transcript nothing is registered, but the link still leaves the queue and the
        // save goes on. An exception from processYouTubeTranscript instead ends the save with the
        // link still queued.
        if (transcript)
            co_await processYouTubeTranscript(*transcript);
        pendingYouTubeUrls.removeFirst();
    }
    while (!pendingNotes.isEmpty()) {
        const notes::NoteModel note = pendingNotes.first();
        status(QStringLiteral("노트 처리 중 (%1/%2): %3").arg(++n).arg(total).arg(note.title));
        co_await processSingleNote(note);
        pendingNotes.removeFirst();
    }
}

// Gives nullopt both for an answer other than 200 and for an exception, so a failed extraction
// does not stop the save. Only the exception is logged here.
QCoro::Task<std::optional<YouTubeTranscriptResponse>> SpaceEditSession::extractYouTubeTranscript(QString link)
{
    std::exception_ptr failure;
    try {
        platform::HttpCallRequest call;
        const common::Environment environment = container_.read(common::environmentProvider);
        call.url = platform::joinUrl(knowledge::transcriptServiceBase(environment), QStringLiteral("/transcript/chunked"));
        call.headers = {{"Content-Type", "application/json; charset=utf-8"}};
        call.body = OrderedJson::object({{QStringLiteral("url"), link}}).toJsonText();
        const platform::HttpResult answer = co_await platform::sendHttpOnce(platform::outsideNetwork(), std::move(call));
        if (answer.head.status != 200)
            co_return std::nullopt;
        // Parsing sits inside the try, so an exception caused by a malformed answer also ends as
        // nullopt.
        co_return YouTubeTranscriptResponse::fromJson(OrderedJson::fromJsonText(answer.body));
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("YouTube 자막 추출 오류: ", messageOf(failure));
    co_return std::nullopt;
}

QCoro::Task<> SpaceEditSession::processYouTubeTranscript(YouTubeTranscriptResponse transcript)
{
    const YouTubeVideoClient videos(container_.read(common::environmentProvider));
    // Fetched before the insert because the row needs the title and author; if this throws, no row
    // is written.
    const VideoDetails details = co_await videos.getVideo(transcript.videoId);
    QStringList texts;
    for (const YouTubeTranscriptChunk& chunk : transcript.chunks)
        texts.append(chunk.text);
    const QString fileId = youtubeFileId(transcript.videoId);
    QJsonObject row =
        SpacesRepository::spaceFileRow(fileId, space_.id, details.title, QStringLiteral("youtube"), QStringLiteral("pending"));
    row.insert(QStringLiteral("title"), details.title);
    row.insert(QStringLiteral("author"), details.author);
    row.insert(QStringLiteral("url"), transcript.originalUrl);
    co_await spaces_->insertSpaceFile(row);
    QJsonObject metadata;
    metadata.insert(QStringLiteral("title"), details.title);
    metadata.insert(QStringLiteral("author"), details.author);
    metadata.insert(QStringLiteral("original_url"), transcript.originalUrl);
    metadata.insert(QStringLiteral("content_type"), QStringLiteral("youtube_transcript"));
    metadata.insert(QStringLiteral("source_type"), QStringLiteral("youtube"));
    // The transcript travels as UTF-8 bytes in a PickedFile, chunks separated by a blank line, so
    // the embedding stage can decode it directly without the document parser.
    newlyAdded_.append({fileId, Kind::Video, details.title,
                        platform::PickedFile::fromBytes(details.title, texts.join(QStringLiteral("\n\n")).toUtf8()), metadata});
}

QCoro::Task<> SpaceEditSession::processSingleNote(notes::NoteModel note)
{
    // The file id is derived from the note's id, so a note without one is not registered; the
    // caller still takes it off the queue.
    if (!note.id)
        co_return;
    const QString fileId = noteFileId(*note.id);
    co_await spaces_->insertSpaceFile(
        SpacesRepository::spaceFileRow(fileId, space_.id, note.title, QStringLiteral("note"), QStringLiteral("pending")));
    QJsonObject metadata;
    metadata.insert(QStringLiteral("title"), note.title);
    metadata.insert(QStringLiteral("content_type"), QStringLiteral("note"));
    metadata.insert(QStringLiteral("source_type"), QStringLiteral("internal_note"));
    // The text is fixed at this point, so later changes to the note do not reach the embedding.
    newlyAdded_.append({fileId, Kind::Note, note.title, platform::PickedFile::fromBytes(note.title, noteText(note.content).toUtf8()),
                        metadata});
}

// Gives nullopt when the file has neither bytes nor a path, or when parsing throws; the caller
// then marks the row "error".
QCoro::Task<std::optional<QString>> SpaceEditSession::documentText(platform::PickedFile file)
{
    const bool hasBytes = file.bytes && !file.bytes->isEmpty();
    const bool hasPath = file.path && !file.path->isEmpty();
    if (!hasBytes && !hasPath) {
        vlog::error("❌ 파일 데이터가 없음 (bytes와 path 모두 null)");
        co_return std::nullopt;
    }
    // Bytes win when both are present. The parameter is a copy, so the caller's item keeps its
    // path.
    if (hasBytes)
        file.path.reset();
    std::exception_ptr failure;
    try {
        const knowledge::DocumentParseClient::Upload upload = knowledge::DocumentParseClient::uploadFor(file);
        const OrderedJson result = co_await processor_->documentParser().parse(file, upload);
        co_return knowledge::DocumentParseClient::extractTextFromAnalysisResult(result);
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("❌ Upstage API 호출 오류: ", messageOf(failure));
    co_return std::nullopt;
}

QCoro::Task<> SpaceEditSession::setStatus(QString fileId, QString value)
{
    co_await spaces_->setFileStatus(space_.id, fileId, value);
}

QCoro::Task<> SpaceEditSession::processNewlyAddedContent()
{
    // Works on a copy, so the item reference stays valid across suspensions even if newlyAdded_
    // changes meanwhile.
    const QList<Registered> items = newlyAdded_;
    const int count = int(items.size());
    for (int i = 0; i < count; ++i) {
        const Registered& item = items[i];
        status(QStringLiteral("벡터 임베딩 생성 중 (%1/%2): %3").arg(i + 1).arg(count).arg(keyOf(item)));
        // The exception is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and marking the row needs one.
        std::exception_ptr failure;
        try {
            std::optional<QString> text;
            if (item.kind == Kind::File) {
                // Other file types have no text to extract here, so they are marked "processed" at
                // once without being embedded.
                if (!isDocumentFile(item.file)) {
                    const QString processed = QStringLiteral("processed");
                    co_await setStatus(item.fileId, processed);
                    continue;
                }
                status(QStringLiteral("문서 텍스트 추출 중... - ") + item.name);
                text = co_await documentText(item.file);
            } else {
                // Videos and notes already hold their text as bytes; missing bytes give an empty
                // string and so lead to the "error" branch.
                text = QString::fromUtf8(item.file.bytes.value_or(QByteArray()));
            }
            // Text of only spaces or line breaks counts as none, but real text is passed on
            // untrimmed.
            if (text && !text->trimmed().isEmpty()) {
                status(QStringLiteral("벡터 임베딩 생성 중... - ") + item.name);
                const std::shared_ptr<knowledge::SpaceVectorStoreService> store =
                    container_.read(knowledge::spaceVectorStoreServiceProvider);
                co_await store->processSpaceDocument(*text, item.fileId, item.name, space_.id, item.metadata);
                const QString processed = QStringLiteral("processed");
                // Set only after the store has finished, so a throw from it leads to "error"
                // instead.
                co_await setStatus(item.fileId, processed);
            } else {
                vlog::warn("텍스트 없음: ", keyOf(item), " (", text ? text->size() : 0, "자), file_id ", item.fileId);
                const QString error = QStringLiteral("error");
                co_await setStatus(item.fileId, error);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        vlog::error("벡터 처리 오류 (", keyOf(item), "): ", messageOf(failure));
        // Has its own try, so failing to record the error is only logged and the remaining items
        // are still processed.
        std::exception_ptr marking;
        try {
            const QString error = QStringLiteral("error");
            co_await setStatus(item.fileId, error);
        } catch (...) {
            marking = std::current_exception();
        }
        if (marking)
            vlog::error("상태 업데이트 실패: ", messageOf(marking));
    }
    // Emptied whatever became of each item, so a later save does not embed these again.
    newlyAdded_.clear();
}

// Removes the rows first and the stored object second; if the first step throws, the object stays.
// Notes skip the second step because processSingleNote uploads nothing.
QCoro::Task<> SpaceEditSession::deleteFile(QString fileId, bool isNote)
{
    const auto self = shared_from_this();
    co_await spaces_->deleteFileRows(space_.id, fileId);
    if (!isNote)
        co_await spaces_->deleteStoredFile(space_.storageId, fileId);
}

// Only rows are removed, since registering a video stores its transcript nowhere in file storage.
QCoro::Task<> SpaceEditSession::deleteYouTubeFile(QString fileId)
{
    const auto self = shared_from_this();
    co_await spaces_->deleteFileRows(space_.id, fileId);
}

} // namespace vantorel::command
