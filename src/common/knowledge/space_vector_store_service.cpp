/*
 * Stores texts as embedded chunks and finds them again by meaning. Storing splits the text, embeds
 * the chunks one after another, inserts the rows in one request and then updates the file's entry.
 * Searching lets a chat model split the question, embeds each sub-query, has a backend procedure
 * match it, and merges and ranks the rows found. Both directions use the same embedding service,
 * which keeps their vectors comparable. Storing stops at the first chunk that fails, while a
 * multi-query search goes on without a failed sub-query.
 */
#include "common/knowledge/space_vector_store_service.h"

#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "common/ai_services/chat_initialization_service.h"
#include "common/ai_services/llm_model_service.h"
#include "common/services/backend_providers.h"
#include "common/knowledge/embedding_service.h"
#include "common/knowledge/service_key.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "core/text.h"
#include "core/time.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace vantorel::common::knowledge {

namespace {

// The time stamp written into chunk rows and their metadata: local time with its offset.
QString timeStamp() { return timeutil::toIso(QDateTime::currentDateTime()); }

// Matches a range such as "[1:05 - 12:30]" at the very start of the text. Captures 1 to 4 are
// start minutes, start seconds, end minutes and end seconds, an order the time extraction relies
// on. A form with hours, "[1:00:05 - 1:02:00]", does not match. The expression is built once, at
// the first call.
const QRegularExpression& timeRange()
{
    static const QRegularExpression re(QStringLiteral("^\\[(\\d{1,2}):(\\d{2})\\s*-\\s*(\\d{1,2}):(\\d{2})\\]"));
    return re;
}

// An empty callback is accepted, so the steps below report without testing for one.
void progress(const SpaceVectorStoreService::Progress& onProgress, const QString& message)
{
    if (onProgress)
        onProgress(VectorProcessingProgress{message});
}

} // namespace

const state::Provider<std::shared_ptr<SpaceVectorStoreService>> spaceVectorStoreServiceProvider([](state::Ref& ref) {
    return std::make_shared<SpaceVectorStoreService>(common::backendClient(ref), ref.read(embeddingServiceProvider));
});

SpaceVectorStoreService::SpaceVectorStoreService(backend::BackendClient& client, std::shared_ptr<EmbeddingService> embeddings)
    : client_(client), embeddings_(std::move(embeddings))
{
}

// Built at the first call and shared by all instances of the service.
const TextSplitter& SpaceVectorStoreService::splitter()
{
    static const TextSplitter instance;
    return instance;
}

QCoro::Task<std::optional<Secret>> SpaceVectorStoreService::getOpenAiApiKey()
{
    return fetchServiceKey(client_, QStringLiteral("get-openai-key"), QStringLiteral("Failed to get OpenAI API key: "));
}

// Only a range at the start counts, after leading white space is trimmed; one in the middle of a
// chunk does not make it a transcript.
bool SpaceVectorStoreService::isYouTubeTranscript(const QString& chunk)
{
    return timeRange().match(chunk.trimmed()).hasMatch();
}

// Reads the leading time range, or gives none without one. "[1:05 - 2:30] text" yields the texts
// "1:05" and "2:30", start 65 (1 * 60 + 5), end 150 and duration 85.
std::optional<ChunkTimeInfo> SpaceVectorStoreService::extractTimeInfoFromChunk(const QString& chunk)
{
    const QRegularExpressionMatch m = timeRange().match(chunk.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    ChunkTimeInfo info;
    info.startTime = m.captured(1) + QLatin1Char(':') + m.captured(2);
    info.endTime = m.captured(3) + QLatin1Char(':') + m.captured(4);
    info.startSeconds = m.captured(1).toInt() * 60 + m.captured(2).toInt();
    info.endSeconds = m.captured(3).toInt() * 60 + m.captured(4).toInt();
    info.durationSeconds = info.endSeconds - info.startSeconds;
    return info;
}

// Sets the start position in a video address. A query "v=abc&t=10s" with 65 seconds becomes
// "v=abc&t=65s"; other items stay.
QString SpaceVectorStoreService::generateTimestampUrl(const QString& url, int seconds)
{
    // Strict mode refuses malformed addresses instead of repairing them; such an address is logged
    // and returned unchanged.
    QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) {
        vlog::error("URL 생성 오류: ", parsed.errorString());
        return url;
    }
    QUrlQuery query(parsed);
    // Removes earlier positions first, as addQueryItem() appends and would leave two "t" items.
    query.removeAllQueryItems(QStringLiteral("t"));
    query.addQueryItem(QStringLiteral("t"), QString::number(seconds) + QLatin1Char('s'));
    parsed.setQuery(query);
    return parsed.toString(QUrl::FullyEncoded);
}

// Builds a chunk's metadata in layers, where a later insert replaces an earlier one of the same
// name: basic values, then the file's own metadata, then the time fields and the content type.
QJsonObject SpaceVectorStoreService::generateChunkMetadata(const QString& chunk, int chunkIndex,
                                                           const std::optional<QJsonObject>& fileMetadata,
                                                           const QString& fileName, int totalChunks)
{
    QJsonObject metadata{{QStringLiteral("file_name"), fileName},
                         {QStringLiteral("chunk_index"), chunkIndex},
                         {QStringLiteral("total_chunks"), totalChunks},
                         {QStringLiteral("created_at"), timeStamp()}};
    // The file's metadata wins over the basic values above, so a "file_name" in it replaces the
    // argument.
    if (fileMetadata)
        for (auto it = fileMetadata->begin(); it != fileMetadata->end(); ++it)
            metadata.insert(it.key(), it.value());
    const std::optional<ChunkTimeInfo> time = extractTimeInfoFromChunk(chunk);
    if (time) {
        metadata.insert(QStringLiteral("start_time"), time->startTime);
        metadata.insert(QStringLiteral("end_time"), time->endTime);
        metadata.insert(QStringLiteral("start_seconds"), time->startSeconds);
        metadata.insert(QStringLiteral("end_seconds"), time->endSeconds);
        metadata.insert(QStringLiteral("duration_seconds"), time->durationSeconds);
        // A jump address needs both a time range in the chunk and an original address in the
        // file's metadata; without the latter the time fields stand alone.
        const QJsonValue original = fileMetadata ? fileMetadata->value(QStringLiteral("original_url")) : QJsonValue();
        if (!original.isNull() && !original.isUndefined())
            metadata.insert(QStringLiteral("timestamp_url"), generateTimestampUrl(original.toString(), time->startSeconds));
    }
    // Written last, so the chunk's own text decides the type even when the file's metadata names
    // another.
    metadata.insert(QStringLiteral("content_type"), time ? QStringLiteral("youtube_transcript") : QStringLiteral("document"));
    return metadata;
}

// Runs key, split, embeddings, insert and count update in this order, reporting each stage. The
// arguments are taken by value because the coroutine outlives the call expression and still needs
// them after it suspends.
QCoro::Task<> SpaceVectorStoreService::processSpaceDocument(QString text, QString fileId, QString fileName, QString spaceId,
                                                            std::optional<QJsonObject> fileMetadata, Progress onProgress)
{
    vlog::info("📄 Space 문서 벡터 처리 시작: ", fileName);
    progress(onProgress, QStringLiteral("텍스트 청크 분할 중..."));
    std::exception_ptr failure;
    try {
        // Fetched once for all chunks and before any write, so a missing key stops the run with
        // nothing stored.
        const std::optional<Secret> key = co_await getOpenAiApiKey();
        if (!key || key->isEmpty())
            throw Error(QStringLiteral("OpenAI API key not found"), QStringLiteral("missing_key"));
        const QStringList chunks = splitter().splitText(text);
        const int n = int(chunks.size());
        progress(onProgress, QString::number(n) + QStringLiteral("개 청크로 분할 완료"));
        // Rows are collected here and sent only after every chunk has its embedding, so a chunk
        // that fails leaves no rows of this run behind.
        QJsonArray rows;
        // Counts from 1 for the messages, while the list and the stored index count from 0: the
        // first of three chunks reports "(1/3)" and is stored with index 0.
        for (int i = 1; i <= n; ++i) {
            progress(onProgress, QStringLiteral("임베딩 생성 중... (%1/%2)").arg(i).arg(n));
            const QString& chunk = chunks[i - 1];
            std::exception_ptr chunkFailure;
            try {
                const QJsonArray embedding = embeddingArray(co_await embeddings_->generateEmbedding(*key, chunk));
                QJsonObject row;
                row.insert(QStringLiteral("space_id"), spaceId);
                row.insert(QStringLiteral("file_id"), fileId);
                row.insert(QStringLiteral("content"), chunk);
                row.insert(QStringLiteral("embedding"), embedding);
                row.insert(QStringLiteral("metadata"), generateChunkMetadata(chunk, i - 1, fileMetadata, fileName, n));
                row.insert(QStringLiteral("created_at"), timeStamp());
                rows.append(row);
            } catch (...) {
                chunkFailure = std::current_exception();
            }
            // One failed chunk ends the whole run. The new error names the chunk by its 1-based
            // number and passes through the outer handler as well.
            if (chunkFailure) {
                const QString error = messageOf(chunkFailure);
                vlog::error("❌ 청크 ", i, " 임베딩 실패: ", error);
                throw Error(QStringLiteral("청크 %1 임베딩 생성 실패: ").arg(i) + error);
            }
        }
        progress(onProgress, QStringLiteral("벡터 데이터 저장 중..."));
        if (!rows.isEmpty()) // no request for no rows: an item of white space stores nothing
            co_await client_.from(QStringLiteral("space_documents")).insert(rows).execute();
        progress(onProgress, QStringLiteral("파일 정보 업데이트 중..."));
        // Sent after the insert, so the count is written only once the rows are in. Text that gave
        // no chunks still gets here and records 0. The update also sets the file's "created_at" to
        // the present time.
        QJsonObject counts;
        counts.insert(QStringLiteral("chunks_count"), n);
        counts.insert(QStringLiteral("created_at"), timeStamp());
        co_await client_.from(QStringLiteral("space_files")).update(counts).eq(QStringLiteral("file_id"), fileId).execute();
        progress(onProgress, QStringLiteral("처리 완료!"));
        vlog::info("✅ Space 문서 벡터 처리 완료: ", fileName);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("❌ Space 문서 벡터 처리 실패: ", messageOf(failure));
    // The same exception goes on, so a caller can still recognise "missing_key".
    std::rethrow_exception(failure);
}

// Asks the chat model to split the question into sub-queries. `apiKey` belongs to that chat model
// and is separate from the key used for embeddings.
QCoro::Task<ai::MultiQueryResult> SpaceVectorStoreService::decomposeComplexQuery(common::Environment environment, QString query,
                                                                             QString modelLabel, Secret apiKey)
{
    std::exception_ptr failure;
    try {
        // Creating the model lies inside the try too, so a failure there ends in the same fallback
        // as a failed request or an unreadable answer.
        const auto model = common::ai::LLMModelService::createChatModel(environment, apiKey, modelLabel);
        const common::ai::Prompt prompt =
            common::ai::ChatInitializationService::getMultiQueryDecompositionMessages(query, modelLabel);
        const common::ai::ChatMessage answer = co_await model->invoke(prompt);
        const ai::MultiQueryResult result = common::ai::ChatInitializationService::parseMultiQueryResult(answer.text);
        // The sub-queries and the reasoning repeat the user's question: only the strategy and the count are logged.
        vlog::info("🔍 Query Decomposition: strategy ", result.strategy, ", ", result.queries.size(), " queries");
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("Query decomposition failed: ", messageOf(failure));
    // A failed split does not stop the search: the question itself becomes the only sub-query.
    co_return ai::MultiQueryResult{{query}, QStringLiteral("single"), QStringLiteral("Fallback due to decomposition error")};
}

// One search with a key fetched for it alone. The multi-query search calls searchWithKey()
// directly, so it does not fetch a key per sub-query.
QCoro::Task<QuerySearchResult> SpaceVectorStoreService::performSingleSearch(QString subQuery, QStringList spaceIds)
{
    std::optional<Secret> key = co_await getOpenAiApiKey();
    co_return co_await searchWithKey(std::move(subQuery), std::move(spaceIds), std::move(key));
}

// Embeds the sub-query, has the backend match it within the given spaces and returns the rows with
// their mean similarity. Errors go to the caller, who decides whether they end the search.
QCoro::Task<QuerySearchResult> SpaceVectorStoreService::searchWithKey(QString subQuery, QStringList spaceIds,
                                                                      std::optional<Secret> key)
{
    // Checked here for both callers. In a multi-query search a missing key therefore fails each
    // sub-query in turn, is logged there and leaves an empty result.
    if (!key || key->isEmpty())
        throw Error(QStringLiteral("OpenAI API key not found"), QStringLiteral("missing_key"));
    const QJsonArray embedding = embeddingArray(co_await embeddings_->generateEmbedding(*key, subQuery));
    QJsonObject args;
    args.insert(QStringLiteral("query_embedding"), embedding);
    // Threshold and count are left to the procedure; the rows that come back are not filtered
    // again here.
    args.insert(QStringLiteral("match_threshold"), matchThreshold);
    args.insert(QStringLiteral("match_count"), matchCount);
    args.insert(QStringLiteral("space_ids"), QJsonArray::fromStringList(spaceIds));
    const QJsonValue answer = co_await client_.rpc(QStringLiteral("match_space_documents"), args);
    // Two shapes carry rows: a bare array, or an object with them under "data". Any other answer,
    // null included, counts as no rows.
    QJsonArray rows;
    if (answer.isArray()) {
        rows = answer.toArray();
    } else if (answer.isObject()) {
        // An "error" of null means success. Otherwise its text is taken from "message" if it is an
        // object, or from the value itself if it is a string.
        const QJsonValue error = answer.toObject().value(QStringLiteral("error"));
        if (!error.isNull() && !error.isUndefined())
            throw Error(QStringLiteral("Search error: ") +
                        (error.isObject() ? error.toObject().value(QStringLiteral("message")).toString() : error.toString()));
        rows = answer.toObject().value(QStringLiteral("data")).toArray();
    }
    QList<QVariantMap> matched;
    for (const QJsonValue& row : rows)
        matched.append(row.toObject().toVariantMap());
    co_return QuerySearchResult::of(subQuery, matched);
}

// Splits the question, searches for the sub-queries one after another and merges what they found.
// `apiKey` and `modelLabel` serve the split only.
QCoro::Task<QList<QVariantMap>> SpaceVectorStoreService::searchWithMultipleQueries(QString query, QStringList spaceIds,
                                                                                   Secret apiKey, QString modelLabel)
{
    std::exception_ptr failure;
    try {
        const ai::MultiQueryResult decomposition = co_await decomposeComplexQuery(embeddings_->environment(), query, modelLabel, apiKey);
        // One key for all the sub-queries of this search.
        const std::optional<Secret> key = co_await getOpenAiApiKey();
        QList<QuerySearchResult> kept;
        for (const QString& subQuery : decomposition.queries) {
            // Caught per sub-query, so the loop goes on: if one of three fails, the other two are
            // still merged. If all fail, the result is an empty list and not an error.
            std::exception_ptr searchFailure;
            try {
                const QuerySearchResult result = co_await searchWithKey(subQuery, spaceIds, key);
                vlog::info("🔎 Search completed for: \"", subQuery, "\" (", result.results.size(), " docs, avg similarity: ",
                           QString::number(result.averageSimilarity, 'f', 3), ")");
                kept.append(result);
            } catch (...) {
                searchFailure = std::current_exception();
            }
            if (searchFailure)
                vlog::error("Search failed for query \"", subQuery, "\": ", messageOf(searchFailure));
        }
        co_return combineAndDeduplicateResults(kept, decomposition);
    } catch (...) {
        failure = std::current_exception();
    }
    const QString message = QStringLiteral("Multi-query search failed: ") + messageOf(failure);
    vlog::error(message);
    // The caller gets a new error with the combined text; the caught one survives only as part of
    // that message.
    throw Error(message);
}

// Merges the rows of all sub-queries into one per document, adds how each was found and ranks
// them. A row hit with 0.8 and 0.5 comes out once, with count 2, maximum 0.8 and average 0.65.
QList<QVariantMap> SpaceVectorStoreService::combineAndDeduplicateResults(const QList<QuerySearchResult>& results,
                                                                         const ai::MultiQueryResult& decomposition)
{
    struct Merged {
        QVariantMap row;
        QStringList queries;
        QList<double> similarities;
    };
    QList<Merged> merged;
    // Maps a key to a position in `merged`; positions stay valid when the list grows, which
    // references would not.
    QHash<QString, qsizetype> byKey;
    for (const QuerySearchResult& result : results) {
        for (const QVariantMap& row : result.results) {
            const QVariant id = row.value(QStringLiteral("id"));
            // Rows without an id are matched by a hash of their content, so equal texts merge. The
            // prefixes keep an id such as "12" apart from a hash with the same digits.
            const QString key = id.isValid() && !id.isNull()
                                    ? QStringLiteral("id:") + id.toString()
                                    : QStringLiteral("hash:") + QString::number(text::textHash(row.value(QStringLiteral("content")).toString()));
            auto found = byKey.constFind(key);
            if (found == byKey.constEnd()) {
                found = byKey.insert(key, merged.size());
                // The first hit supplies the row's fields; later ones add only their query and
                // similarity.
                merged.append({row, {}, {}});
            }
            // Taken after the append above, which may move the elements.
            Merged& m = merged[*found];
            m.queries.append(result.query);
            const QVariant similarity = row.value(QStringLiteral("similarity"));
            // A missing similarity is recorded as 0, so `similarities` and `queries` keep the same
            // length.
            m.similarities.append(similarity.isValid() && !similarity.isNull() ? similarity.toDouble() : 0.0);
        }
    }
    struct Ranked {
        QVariantMap row;
        qsizetype count;
        double max;
        double avg;
    };
    QList<Ranked> ranked;
    int multi = 0;
    for (const Merged& m : merged) {
        // The list is never empty here, since each merged row got a similarity in the pass that
        // created it; both this dereference and the division below depend on that.
        const double max = *std::max_element(m.similarities.begin(), m.similarities.end());
        double sum = 0;
        for (const double s : m.similarities)
            sum += s;
        const double avg = sum / double(m.similarities.size());
        QVariantMap row = m.row;
        row.insert(QStringLiteral("matched_queries"), m.queries);
        row.insert(QStringLiteral("query_count"), int(m.queries.size()));
        row.insert(QStringLiteral("max_similarity"), max);
        row.insert(QStringLiteral("avg_similarity"), avg);
        // value(0) gives an empty text for an empty list, where indexing would be out of range.
        // After a failed split this is the user's own question.
        row.insert(QStringLiteral("original_query"), decomposition.queries.value(0));
        row.insert(QStringLiteral("search_strategy"), decomposition.strategy);
        row.insert(QStringLiteral("decomposition_reasoning"), decomposition.reasoning);
        if (m.queries.size() > 1)
            ++multi;
        ranked.append({row, m.queries.size(), max, avg});
    }
    // Orders by number of hits first, then by highest and then by average similarity, all
    // descending. A row hit twice with a maximum of 0.6 thus comes before one hit once with 0.9.
    // Full ties keep the order in which the rows were first found, because the sort is stable.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.max != b.max)
            return a.max > b.max;
        return a.avg > b.avg;
    });
    vlog::info("📊 Search Summary:\n  Total queries: ", decomposition.queries.size(), "\n  Unique documents found: ",
               ranked.size(), "\n  Multi-query matches: ", multi);
    // The separate sort values can be dropped now: each row already carries them under its own
    // field names.
    QList<QVariantMap> rows;
    for (const Ranked& r : ranked)
        rows.append(r.row);
    return rows;
}

} // namespace vantorel::common::knowledge
