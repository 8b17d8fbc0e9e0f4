#pragma once

#include "common/ai_services/multi_query_result.h"
#include "common/knowledge/query_search_result.h"
#include "common/knowledge/text_splitter.h"
#include "core/secret.h"
#include "common/services/environment.h"
#include "core/state/value_providers.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::common::knowledge {

class EmbeddingService;

// One progress message of vectorising, shown as it is.
struct VectorProcessingProgress {
    QString message;
};

// The time range a transcript chunk begins with.
struct ChunkTimeInfo {
    QString startTime; // "m:ss" as written
    QString endTime;
    int startSeconds = 0;
    int endSeconds = 0;
    int durationSeconds = 0;
};

// Turns the text of one content item into embedded chunks in
// space_documents, and searches the chunks of chosen spaces with several
// sub-queries at once.
class SpaceVectorStoreService {
public:
    SpaceVectorStoreService(backend::BackendClient& client, std::shared_ptr<EmbeddingService> embeddings);

    using Progress = std::function<void(const VectorProcessingProgress&)>;
    // Throws vantorel::Error when the item could not be stored; nothing is
    // stored when any chunk fails to embed.
    QCoro::Task<> processSpaceDocument(QString text, QString fileId, QString fileName, QString spaceId,
                                       std::optional<QJsonObject> fileMetadata = std::nullopt, Progress onProgress = {});

    // Merged rows, best first. Throws "Multi-query search failed: …" only when
    // the search as a whole fails; failing sub-queries are skipped.
    QCoro::Task<QList<QVariantMap>> searchWithMultipleQueries(QString query, QStringList spaceIds, Secret apiKey,
                                                              QString modelLabel);
    // Never fails: falls back to the question alone.
    static QCoro::Task<ai::MultiQueryResult> decomposeComplexQuery(common::Environment environment, QString query,
                                                               QString modelLabel, Secret apiKey);
    QCoro::Task<QuerySearchResult> performSingleSearch(QString subQuery, QStringList spaceIds);
    static QList<QVariantMap> combineAndDeduplicateResults(const QList<QuerySearchResult>& results,
                                                           const ai::MultiQueryResult& decomposition);

    static QJsonObject generateChunkMetadata(const QString& chunk, int chunkIndex, const std::optional<QJsonObject>& fileMetadata,
                                             const QString& fileName, int totalChunks);
    static bool isYouTubeTranscript(const QString& chunk);
    static std::optional<ChunkTimeInfo> extractTimeInfoFromChunk(const QString& chunk);
    static QString generateTimestampUrl(const QString& url, int seconds);

    static const TextSplitter& splitter();

    static constexpr double matchThreshold = 0.05;
    static constexpr int matchCount = 6;

private:
    QCoro::Task<std::optional<Secret>> getOpenAiApiKey();
    // The sub-query's embedding matched against the spaces; throws without a key.
    QCoro::Task<QuerySearchResult> searchWithKey(QString subQuery, QStringList spaceIds, std::optional<Secret> key);

    backend::BackendClient& client_;
    std::shared_ptr<EmbeddingService> embeddings_;
};

extern const state::Provider<std::shared_ptr<SpaceVectorStoreService>> spaceVectorStoreServiceProvider;

} // namespace vantorel::common::knowledge
