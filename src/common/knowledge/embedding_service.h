#pragma once

#include "core/secret.h"
#include "common/services/environment.h"
#include "core/state/value_providers.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <utility>

namespace vantorel::common::knowledge {

// One text to one embedding vector through the OpenAI embeddings API
// (OPENAI_BASE_URL + "/v1/embeddings"). Whatever chat model the user picked,
// embeddings use one model. The caller hands in the key.
class EmbeddingService {
public:
    struct ModelEntry {
        QString provider;
        QString model;
    };
    // At the OpenAI address of `environment` (the window's, from the provider).
    explicit EmbeddingService(common::Environment environment = {});
    const common::Environment& environment() const { return environment_; }

    // Throws vantorel::Error "Embedding generation failed: …" on any failure.
    QCoro::Task<QList<double>> generateEmbedding(Secret apiKey, QString text) const;

    // The answer must start within this time (a stalled request would freeze a whole run).
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};

private:
    QCoro::Task<QList<double>> generateOpenAIEmbedding(QString text, Secret apiKey, QString model) const;

    common::Environment environment_;
    QList<std::pair<QString, ModelEntry>> models_;
};

extern const state::Provider<std::shared_ptr<EmbeddingService>> embeddingServiceProvider;

// An embedding as the JSON array the vector columns and search procedures take.
QJsonArray embeddingArray(const QList<double>& vector);

} // namespace vantorel::common::knowledge
