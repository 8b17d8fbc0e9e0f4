/*
 * Turns one text into a vector of doubles with a single POST to the embeddings endpoint. The
 * public call picks the model from a label table filled in the constructor; the private one builds
 * the request, checks the answer layer by layer and turns whatever goes wrong there into one error
 * text with the key cut out. Calls change nothing in the object, so the table and the environment
 * stay as constructed.
 */
#include "common/knowledge/embedding_service.h"

#include "common/ai_services/service_addresses.h"
#include "core/error.h"
#include "core/log.h"
#include "core/ordered_json.h"
#include "core/state/async_value.h"
#include "common/knowledge/service_key.h"
#include "platform/http/http_call.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace vantorel::common::knowledge {

const state::Provider<std::shared_ptr<EmbeddingService>> embeddingServiceProvider(
    [](state::Ref& ref) { return std::make_shared<EmbeddingService>(ref.watch(common::environmentProvider)); });

EmbeddingService::EmbeddingService(common::Environment environment) : environment_(std::move(environment))
{
    // Each label gets the same entry: vectors can be compared only when one model made them, so
    // stored chunks and later queries must not follow the chosen chat model.
    const ModelEntry entry{QStringLiteral("openai"), QStringLiteral("text-embedding-3-small")};
    for (const char* label : {"OpenAI-4o", "OpenAI-4o-mini", "Claude-3.5-sonnet", "Claude-3.5-haiku", "Gemini-2.0-pro",
                              "Gemini-2.0-flash-lite", "Gemini-2.0-flash"})
        models_.append({QString::fromLatin1(label), entry});
}

QCoro::Task<QList<double>> EmbeddingService::generateEmbedding(Secret apiKey, QString text) const
{
    // The label is fixed and the constructor lists it, so both checks below pass as long as the
    // table keeps it with an "openai" entry.
    const QString label = QStringLiteral("OpenAI-4o-mini");
    const auto row = std::find_if(models_.begin(), models_.end(), [&](const auto& r) { return r.first == label; });
    if (row == models_.end())
        throw Error(QStringLiteral("Unknown or unsupported model: ") + label);
    if (row->second.provider != QLatin1String("openai"))
        throw Error(QStringLiteral("Unsupported embedding provider: ") + row->second.provider);
    co_return co_await generateOpenAIEmbedding(std::move(text), std::move(apiKey), row->second.model);
}

QCoro::Task<QList<double>> EmbeddingService::generateOpenAIEmbedding(QString text, Secret apiKey, QString model) const
{
    // Filled by the handler and used after it, for the log line and for the error the caller gets.
    QString failure;
    try {
        platform::HttpCallRequest call;
        call.url = platform::joinUrl(common::ai::openAiRoot(environment_), QStringLiteral("/v1/embeddings"));
        call.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + apiKey.reveal().toUtf8()}};
        call.body = OrderedJson::object({{QStringLiteral("model"), model}, {QStringLiteral("input"), text}}).toJsonText();
        // Both limits take the same value, 60 seconds unless the field is changed.
        call.timeouts = platform::HttpTimeouts{timeout, timeout};
        const platform::HttpResult result = co_await platform::sendHttpOnce(platform::outsideNetwork(), std::move(call));
        // Any 2xx status passes. Otherwise status and body go into the text, as in "Failed to
        // generate embedding: 429 " plus the body; since a body may echo the key, the text must go
        // through the handler below.
        if (result.head.status < 200 || result.head.status >= 300)
            throw Error(QStringLiteral("Failed to generate embedding: ") + QString::number(result.head.status) +
                        QLatin1Char(' ') + QString::fromUtf8(result.body));
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(result.body, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw Error(QStringLiteral("FormatException: ") + parseError.errorString());
        // A top-level array parses without error, but object() is then empty and the check for
        // "data" stops it.
        const QJsonValue data = doc.object().value(QStringLiteral("data"));
        if (!data.isArray() || data.toArray().isEmpty())
            throw Error(QStringLiteral("NoSuchMethodError: the answer has no element 'data'"));
        // One text was sent, so only the first element is read. An element that is no object turns
        // into an empty one and fails the next check.
        const QJsonValue embedding = data.toArray().first().toObject().value(QStringLiteral("embedding"));
        if (!embedding.isArray())
            throw Error(QStringLiteral("NoSuchMethodError: the answer's first element has no 'embedding'"));
        QList<double> vector;
        vector.reserve(embedding.toArray().size());
        for (const QJsonValue& x : embedding.toArray()) {
            if (!x.isDouble())
                throw Error(QStringLiteral("TypeError: an embedding value is not a number"));
            vector.append(x.toDouble());
        }
        co_return vector;
    } catch (...) {
        // The key is removed before the text reaches either the log or the new error.
        failure = withoutKey(state::errorFrom(std::current_exception()).message(), apiKey);
    }
    vlog::error("Error in _generateOpenAIEmbedding: ", failure);
    throw Error(QStringLiteral("Embedding generation failed: Exception: ") + failure);
}

// Keeps order and length; an empty vector gives an empty array.
QJsonArray embeddingArray(const QList<double>& vector)
{
    QJsonArray array;
    for (const double x : vector)
        array.append(x);
    return array;
}

} // namespace vantorel::common::knowledge
