/*
 * Keeps a PDF in step across three places: the object in storage, its row in pdf_documents, and
 * one pdf_vectors row per text chunk with its embedding. Storing a text writes the document row,
 * splits and embeds the text, inserts the vectors and moves the row's status from processing to
 * completed or error. A search embeds its query with the same service and has a database procedure
 * match it. Failures are kept in an exception_ptr and dealt with after the handler, because C++
 * allows no co_await inside a catch block.
 */
#include "features/pdfviewer/repositories/pdf_vector_repository.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/rest/query_builder.h"
#include "backend/storage/storage_client.h"
#include "common/services/backend_providers.h"
#include "core/error.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "core/time.h"
#include "core/error_text.h"
#include "common/knowledge/document_parse_client.h"
#include "common/knowledge/embedding_service.h"
#include "common/knowledge/service_key.h"
#include "common/knowledge/space_vector_store_service.h"
#include "features/pdfviewer/repositories/pdf_storage_names.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QUuid>

namespace vantorel::pdfviewer {

namespace {

const QString kDocuments = QStringLiteral("pdf_documents");
const QString kVectors = QStringLiteral("pdf_vectors");
const QString kId = QStringLiteral("id");
const QString kUserId = QStringLiteral("user_id");

QString textOf(std::exception_ptr failure) { return errorText(failure); }

QString now() { return timeutil::toIso(QDateTime::currentDateTime()); }

backend::BucketApi bucket(backend::BackendClient& client) { return client.storage().from(QString::fromLatin1(kPdfBucket)); }

// Logs the failure and raises it again wrapped in the operation's prefix.
[[noreturn]] void fail(std::exception_ptr failure, const char* logPrefix, const QString& raisePrefix)
{
    // Only the text is carried over: the type and status of the original failure are lost here, so
    // a decision that needs them, such as isNameTaken, has to be made before this call.
    const QString text = textOf(failure);
    vlog::error(logPrefix, text);
    throw Error(raisePrefix + text);
}

QByteArray uploadContent(const platform::PickedFile& file)
{
    // Tells a pick that holds neither bytes nor a path from one whose content cannot be read,
    // which gets the second message.
    if (!file.bytes && !file.path)
        throw Error(QStringLiteral("파일 데이터를 읽을 수 없습니다"));
    std::optional<QByteArray> bytes = file.content();
    if (!bytes)
        throw Error(QStringLiteral("파일을 찾을 수 없습니다: ") + *file.path);
    return *std::move(bytes);
}

// An exception_ptr cannot be inspected directly, so it is rethrown and caught by type. Only a
// backend error with HTTP status 409 (conflict) counts as a taken name; other failures give false
// and are therefore not retried.
bool isNameTaken(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const backend::BackendError& e) {
        return e.status() == 409;
    } catch (...) {
        return false;
    }
}

} // namespace

const state::Provider<std::shared_ptr<PdfVectorRepository>> pdfVectorRepositoryProvider([](state::Ref& ref) {
    return std::make_shared<PdfVectorRepository>(common::backendClient(ref), ref.read(common::knowledge::embeddingServiceProvider));
});

PdfVectorRepository::PdfVectorRepository(backend::BackendClient& client, std::shared_ptr<common::knowledge::EmbeddingService> embeddings)
    : client_(client), embeddings_(std::move(embeddings))
{
}

QCoro::Task<Secret> PdfVectorRepository::openAiApiKey()
{
    const QString function = QStringLiteral("get-openai-key");
    const QString failureLog = QStringLiteral("Failed to get OpenAI API key: ");
    const std::optional<Secret> key = co_await common::knowledge::fetchServiceKey(client_, function, failureLog);
    // A key that is absent and one that is empty end the same way, with the code "missing_key", so
    // the callers can use the result without checking it.
    if (!key || key->isEmpty())
        throw Error(QStringLiteral("OpenAI API key not available"), QStringLiteral("missing_key"));
    co_return *key;
}

// Uploads under a name that contains the current time and returns the object's URL. A name
// conflict leads to another attempt under a new name; other failures end the upload at once. The
// parameters are taken by value because the coroutine suspends, and references could outlive the
// caller's objects.
QCoro::Task<QString> PdfVectorRepository::uploadPdfToStorage(QString fileName, platform::PickedFile file, QString userId)
{
    std::exception_ptr failure;
    try {
        vlog::info("📤 Supabase Storage 업로드 시작: ", fileName);
        const bool fromBytes = file.bytes.has_value();
        // Read once, before the loop: every attempt sends the same bytes, and an unreadable file
        // fails without a retry.
        const QByteArray content = uploadContent(file);
        backend::UploadOptions options;
        // Chosen by the last extension of fileName, not by the content: "a.b.pdf" gives "pdf".
        options.contentType = QString::fromLatin1(common::knowledge::DocumentParseClient::contentTypeFor(QFileInfo(fileName).suffix()));
        qint64 lastMs = 0;
        // The loop has no condition of its own; it is left by co_return on success or by the
        // rethrow below.
        for (int attempt = 1;; ++attempt) {
            // A later time for every attempt, even within one millisecond.
            lastMs = std::max(QDateTime::currentMSecsSinceEpoch(), lastMs + 1);
            // With the clock at 1000 for two attempts, the first uses max(1000, 1) = 1000 and the
            // second max(1000, 1001) = 1001. A clock set back to 990 would also give 1001.
            const QString name = pdfObjectName(userId, fileName, lastMs);
            std::exception_ptr uploadFailure;
            try {
                const backend::BucketApi objects = bucket(client_);
                const backend::UploadResult stored = co_await objects.upload(name, content, options);
                vlog::info(fromBytes ? "✅ Storage 업로드 완료 (bytes): " : "✅ Storage 업로드 완료 (file): ", stored.fullPath);
                // Built from the same name that was uploaded, so pdfObjectNameFromUrl can later
                // recover the object from it.
                const QString url = objects.getPublicUrl(name);
                vlog::info("🔗 Storage URL: ", url);
                co_return url;
            } catch (...) {
                uploadFailure = std::current_exception();
            }
            // A conflict on the last permitted attempt is raised as well. The outer handler
            // catches it, and fail adds the prefix.
            if (attempt >= uploadAttempts || !isNameTaken(uploadFailure))
                std::rethrow_exception(uploadFailure);
            vlog::warn("⚠️ Storage 이름 충돌, 다시 시도: ", name);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    fail(failure, "❌ PDF Storage 업로드 실패: ", QStringLiteral("파일 업로드 실패: "));
}

// Records the document, embeds its chunks one after another and returns the new document's id. The
// row is inserted first, so that a failure in a later step can be noted on it. Vectors are
// gathered in memory and sent in a single insert once every chunk has succeeded.
QCoro::Task<QString> PdfVectorRepository::storePdfInVectorStore(QString text, QString fileName, QString filePath,
                                                                Progress onProgress, QString storageUrl, QString userId)
{
    // Made here and not by the database, so the chunks and the error mark can refer to the row
    // without reading it back.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Declared outside the try block because the failure path below needs it to strip the key from
    // the error text; it stays empty if the run fails before the key arrives.
    std::optional<Secret> key;
    std::exception_ptr failure;
    try {
        QJsonObject row{{kId, id},
                        {QStringLiteral("file_name"), fileName},
                        {QStringLiteral("file_path"), filePath},
                        {QStringLiteral("storage_url"), storageUrl},
                        {kUserId, userId},
                        {QStringLiteral("folder_id"), QJsonValue::Null},
                        {QStringLiteral("created_at"), now()},
                        {QStringLiteral("status"), QStringLiteral("processing")}};
        const backend::QueryBuilder insert = client_.from(kDocuments).insert(row);
        co_await insert.execute();

        const auto& splitter = common::knowledge::SpaceVectorStoreService::splitter();
        vlog::info("📝 텍스트 분할 시작 (청크 크기: ", splitter.settings().chunkSize, ", 겹침: ", splitter.settings().chunkOverlap, ")");
        const QStringList chunks = splitter.splitText(text);
        const int n = int(chunks.size());
        vlog::info("✅ ", n, "개 청크로 분할 완료");

        // Fetched after the row exists, so a missing key also shows up as an error on the row.
        key = co_await openAiApiKey();

        QJsonArray vectors;
        for (int i = 0; i < n; ++i) {
            // Reported before the chunk is embedded: for three chunks the calls are (1, 3), (2, 3)
            // and (3, 3), the last while the third is still to be done. Without chunks there is no
            // call.
            if (onProgress)
                onProgress(i + 1, n);
            std::exception_ptr chunkFailure;
            try {
                const QString& chunk = chunks[i];
                const QList<double> vector = co_await embeddings_->generateEmbedding(*key, chunk);
                const QJsonArray embedding = common::knowledge::embeddingArray(vector);
                // chunk_index counts from 0, whereas progress, log lines and error messages count
                // from 1.
                vectors.append(QJsonObject{{QStringLiteral("pdf_id"), id},
                                           {QStringLiteral("chunk_index"), i},
                                           {QStringLiteral("content"), chunks[i]},
                                           {QStringLiteral("embedding"), embedding},
                                           {QStringLiteral("created_at"), now()}});
                vlog::info("✅ 청크 ", i + 1, "/", n, " 임베딩 완료");
            } catch (...) {
                chunkFailure = std::current_exception();
            }
            // One failed chunk ends the whole run, and since nothing has been sent yet, none of
            // its vectors reach the table. The key is stripped before the text is logged or put
            // into the new error, which the outer handler then receives.
            if (chunkFailure) {
                const QString error = common::knowledge::withoutKey(textOf(chunkFailure), *key);
                vlog::error("❌ 청크 ", i + 1, " 임베딩 실패: ", error);
                throw Error(QStringLiteral("청크 %1 임베딩 생성 실패: ").arg(i + 1) + error);
            }
        }
        if (!vectors.isEmpty()) { // text of white space only has no chunks to send
            const backend::QueryBuilder store = client_.from(kVectors).insert(vectors);
            co_await store.execute();
        }
        vlog::info("✅ ", n, "개 벡터 데이터 저장 완료");

        // Written last, so "completed" is set only after the vectors have been inserted. A text
        // without chunks is completed too, with a chunks_count of 0.
        const QJsonObject done{{QStringLiteral("status"), QStringLiteral("completed")},
                               {QStringLiteral("chunks_count"), n},
                               {QStringLiteral("updated_at"), now()}};
        const backend::QueryBuilder complete = client_.from(kDocuments).update(done).eq(kId, id);
        co_await complete.execute();
        co_return id;
    } catch (...) {
        failure = std::current_exception();
    }
    // The row says why; a service that echoes the key never puts it there.
    const QString error = key ? common::knowledge::withoutKey(textOf(failure), *key) : textOf(failure);
    vlog::error("❌ PDF Vector Store 저장 실패: ", error);
    std::exception_ptr markFailure;
    try {
        const QJsonObject mark{{QStringLiteral("status"), QStringLiteral("error")},
                               {QStringLiteral("error_message"), error},
                               {QStringLiteral("updated_at"), now()}};
        const backend::QueryBuilder marking = client_.from(kDocuments).update(mark).eq(kId, id);
        co_await marking.execute();
    } catch (...) {
        markFailure = std::current_exception();
    }
    // A failed mark is only logged; raising it would hide the failure that ended the run.
    if (markFailure)
        vlog::error("❌ 상태 업데이트 실패: ", textOf(markFailure));
    // The stored failure goes on with its own type and without an added prefix, unlike in the
    // operations that end in fail.
    std::rethrow_exception(failure);
}

// Finds the chunks of one PDF that are closest to the query. The query must be embedded by the
// same service as the chunks, or the vectors could not be compared. The key is fetched anew for
// each search.
QCoro::Task<QList<QJsonObject>> PdfVectorRepository::searchSimilarContent(QString pdfId, QString query)
{
    std::exception_ptr failure;
    try {
        const Secret key = co_await openAiApiKey();
        const QList<double> vector = co_await embeddings_->generateEmbedding(key, query);
        // The keys are the parameter names of the database procedure and have to match it;
        // pdf_id_filter passes on the document to search.
        const QJsonObject args{{QStringLiteral("query_embedding"), common::knowledge::embeddingArray(vector)},
                               {QStringLiteral("match_threshold"), 0.1},
                               {QStringLiteral("match_count"), 5},
                               {QStringLiteral("pdf_id_filter"), pdfId}};
        const QString procedure = QStringLiteral("match_pdf_documents");
        const QJsonValue answer = co_await client_.rpc(procedure, args);
        QList<QJsonObject> rows;
        // toArray gives an empty array for an answer that is not one, so such an answer means no
        // hits and not a failure.
        for (const QJsonValue& row : answer.toArray())
            rows.append(row.toObject());
        co_return rows;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(failure, "❌ PDF 내용 검색 실패: ", QStringLiteral("PDF 검색 실패: "));
}

// Lists the user's documents newest first, sorted by the database. There is no filter on status,
// so rows still processing or marked with an error are included.
QCoro::Task<QList<PdfDocumentRow>> PdfVectorRepository::getUserPdfs(QString userId)
{
    std::exception_ptr failure;
    try {
        const backend::QueryBuilder query =
            client_.from(kDocuments).select().eq(kUserId, userId).order(QStringLiteral("created_at"), {.ascending = false});
        const QJsonArray rows = co_await query.execute();
        QList<PdfDocumentRow> list;
        list.reserve(rows.size());
        for (const QJsonValue& row : rows)
            list.append(row.toObject());
        co_return list;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(failure, "❌ PDF 목록 조회 실패: ", QStringLiteral("PDF 목록 조회 실패: "));
}

// Changes the file_name of the row only. The stored object keeps the name it was uploaded under,
// and storage_url still points to it.
QCoro::Task<> PdfVectorRepository::renamePdf(QString newFileName, QString pdfId, QString userId)
{
    std::exception_ptr failure;
    try {
        const QJsonObject change{{QStringLiteral("file_name"), newFileName}};
        // Both filters must hold, so an id that belongs to another user matches no row.
        const backend::QueryBuilder update = client_.from(kDocuments).update(change).eq(kId, pdfId).eq(kUserId, userId);
        co_await update.execute();
        vlog::info("✅ PDF 파일명 변경 완료: ", pdfId, " -> ", newFileName);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(failure, "❌ PDF 파일명 변경 실패: ", QStringLiteral("PDF 파일명 변경 실패: "));
}

QCoro::Task<> PdfVectorRepository::movePdfToFolder(std::optional<QString> folderId, QString pdfId, QString userId)
{
    std::exception_ptr failure;
    try {
        // No folder is sent as an explicit JSON null, which puts the PDF at the root; leaving the
        // key out would not clear the old folder.
        const QJsonObject change{{QStringLiteral("folder_id"), folderId ? QJsonValue(*folderId) : QJsonValue(QJsonValue::Null)}};
        const backend::QueryBuilder update = client_.from(kDocuments).update(change).eq(kId, pdfId).eq(kUserId, userId);
        co_await update.execute();
        vlog::info("✅ PDF 폴더 이동 완료: ", pdfId, " -> ", folderId.value_or(QStringLiteral("루트")));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(failure, "❌ PDF 폴더 이동 실패: ", QStringLiteral("PDF 폴더 이동 실패: "));
}

// Deletes the object, then the vectors, then the document row. The row is read first because it
// holds what is needed to locate the object, and goes last so that it is still there to repeat the
// deletion if removing the vectors fails. Without a userId the row is chosen by id alone.
QCoro::Task<> PdfVectorRepository::deletePdf(QString pdfId, std::optional<QString> userId)
{
    std::exception_ptr failure;
    try {
        backend::QueryBuilder read = client_.from(kDocuments).select(QStringLiteral("storage_url, user_id, file_name")).eq(kId, pdfId);
        if (userId)
            read = read.eq(kUserId, *userId);
        const QJsonObject row = co_await read.single();

        // A row without a storage_url has no object to look for, and deletion goes straight on to
        // the vectors.
        if (const std::optional<QString> name = pdfObjectNameOf(row)) {
            const bool fromUrl = pdfObjectNameFromUrl(row.value(QStringLiteral("storage_url")).toString()).has_value();
            std::exception_ptr removeFailure;
            try {
                const QStringList names{*name};
                const backend::BucketApi objects = bucket(client_);
                co_await objects.remove(names);
                vlog::info(fromUrl ? "✅ Storage 파일 삭제 완료: " : "✅ Storage 파일 삭제 완료 (fallback): ", *name);
            } catch (...) {
                removeFailure = std::current_exception();
            }
            // A failed removal from storage is only a warning: the vectors and the row are deleted
            // all the same, and the object may stay behind.
            if (removeFailure)
                vlog::warn("⚠️ Storage 파일 삭제 실패: ", textOf(removeFailure));
        }

        // Vector rows are written without a user_id, so they are selected by pdf_id alone.
        const backend::QueryBuilder chunks = client_.from(kVectors).remove().eq(QStringLiteral("pdf_id"), pdfId);
        co_await chunks.execute();
        vlog::info("✅ PDF 벡터 데이터 삭제 완료");
        backend::QueryBuilder remove = client_.from(kDocuments).remove().eq(kId, pdfId);
        if (userId)
            remove = remove.eq(kUserId, *userId);
        co_await remove.execute();
        vlog::info("✅ PDF 메타데이터 삭제 완료");
        vlog::info("✅ PDF 완전 삭제 완료: ", pdfId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(failure, "❌ PDF 삭제 실패: ", QStringLiteral("PDF 삭제 실패: "));
}

} // namespace vantorel::pdfviewer
