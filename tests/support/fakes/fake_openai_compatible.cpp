/*
 * Serves chat completions, and embeddings for the OpenAi profile, with the differences between
 * three providers chosen by profile_. Both handlers go through admit() first, which either writes
 * an error answer and returns nothing, or returns the script to follow. answer() then writes one
 * JSON object or a list of SSE frames for writeStream(), depending on the request's stream member.
 * Embeddings are computed from the input text, so equal texts get equal vectors without a model.
 */
#include "support/fakes/fake_openai_compatible.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace vantorel::testing {

namespace {
QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
} // namespace

FakeOpenAiCompatible::FakeOpenAiCompatible(Profile profile, QByteArray key, QObject* parent)
    : FakeModelProvider(std::move(key), parent), profile_(profile)
{
    // completionsPath() reads profile_, which the initialiser list has already set.
    handleRaw("POST", completionsPath(), [this](const RecordedRequest& request, QHttpServerResponder& responder) {
        answer(request, responder);
    });
    if (profile_ == Profile::OpenAi)
        handleRaw("POST", QStringLiteral("/v1/embeddings"), [this](const RecordedRequest& request, QHttpServerResponder& responder) {
            answerEmbeddings(request, responder);
        });
}

// Counts each word in the dimension its hash picks, then scales the vector to length 1, so the dot
// product of two results is their cosine. For "a a b" the counts 2 and 1 are divided by the square
// root of 5 and become about 0.894 and 0.447. Word order is lost, and different words may share a
// dimension.
QList<double> FakeOpenAiCompatible::embeddingOf(const QString& text)
{
    QList<double> vector(embeddingDimensions, 0.0);
    // Letters and digits of any script form words, so GPT-4 gives gpt and 4.
    static const QRegularExpression words(QStringLiteral("[\\p{L}\\p{N}]+"));
    for (auto it = words.globalMatch(text.toLower()); it.hasNext();) {
        const QByteArray word = it.next().captured().toUtf8();
        quint32 h = 2166136261u; // FNV-1a
        // The cast keeps bytes from 128 up, found in UTF-8 text beyond ASCII, from being
        // sign-extended where char is signed, which would change the hash. The product wraps
        // modulo 2^32.
        for (const char c : word)
            h = (h ^ quint8(c)) * 16777619u;
        vector[int(h % embeddingDimensions)] += 1.0;
    }
    double norm = 0;
    for (const double x : vector)
        norm += x * x;
    // Text without words stays all zero; dividing by its norm of 0 would fill the vector with NaN.
    if (norm > 0)
        for (double& x : vector)
            x /= std::sqrt(norm);
    return vector;
}

void FakeOpenAiCompatible::answerEmbeddings(const RecordedRequest& request, QHttpServerResponder& responder)
{
    // Only the key and a scripted failure matter here; the script's pieces and stream settings go
    // unused.
    if (!admit(request, responder, 401))
        return;
    // The input is read as a single string, so the answer holds one vector, at index 0.
    const QJsonObject body = request.json().toObject();
    QJsonArray embedding;
    for (const double x : embeddingOf(body.value(QStringLiteral("input")).toString()))
        embedding.append(x);
    writeJson(responder, 200,
              {{QStringLiteral("object"), QStringLiteral("list")},
               {QStringLiteral("data"), QJsonArray{QJsonObject{{QStringLiteral("object"), QStringLiteral("embedding")},
                                                               {QStringLiteral("index"), 0},
                                                               {QStringLiteral("embedding"), embedding}}}},
               {QStringLiteral("model"), body.value(QStringLiteral("model"))},
               {QStringLiteral("usage"), QJsonObject{{QStringLiteral("prompt_tokens"), 1}, {QStringLiteral("total_tokens"), 1}}}});
}

QString FakeOpenAiCompatible::completionsPath() const
{
    return profile_ == Profile::OpenRouter ? QStringLiteral("/api/v1/chat/completions") : QStringLiteral("/v1/chat/completions");
}

// Builds the error in the profile's shape. status serves the body alone, and the Xai shape has no
// place for it; the HTTP status is the caller's choice.
QJsonObject FakeOpenAiCompatible::errorBody(int status, const QString& message) const
{
    switch (profile_) {
    case Profile::Xai:
        return {{QStringLiteral("code"), QStringLiteral("Client specified an invalid argument")}, {QStringLiteral("error"), message}};
    case Profile::OpenRouter:
        return {{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}}},
                {QStringLiteral("user_id"), QStringLiteral("user_1")}};
    case Profile::OpenAi: break;
    }
    return {{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message},
                                                  {QStringLiteral("type"), QStringLiteral("invalid_request_error")},
                                                  {QStringLiteral("param"), QJsonValue::Null},
                                                  {QStringLiteral("code"), status == 401 ? QStringLiteral("invalid_api_key") : QString()}}}};
}

std::optional<ModelScript> FakeOpenAiCompatible::admit(const RecordedRequest& request, QHttpServerResponder& responder,
                                                       int wrongKeyStatus) const
{
    const QByteArray auth = request.header("Authorization");
    // The key is checked before scriptFor() runs, so a script that counts its calls does not see
    // requests with a wrong key.
    if (auth != "Bearer " + key()) {
        // Real providers echo part of a wrong key; this one echoes all of it.
        const QString message = QStringLiteral("Incorrect API key provided: %1.").arg(QString::fromUtf8(auth.mid(7)));
        // wrongKeyStatus sets the HTTP status alone. The body is built for 401, which gives the
        // OpenAi profile its invalid_api_key code.
        writeJson(responder, wrongKeyStatus, errorBody(401, message));
        return std::nullopt;
    }
    ModelScript script = scriptFor(request);
    if (script.failStatus) {
        writeJson(responder, script.failStatus, errorBody(script.failStatus, script.failMessage));
        return std::nullopt;
    }
    return script;
}

void FakeOpenAiCompatible::answer(const RecordedRequest& request, QHttpServerResponder& responder)
{
    const std::optional<ModelScript> admitted = admit(request, responder, profile_ == Profile::Xai ? 400 : 401);
    if (!admitted)
        return;
    const ModelScript& script = *admitted;
    const QJsonObject body = request.json().toObject();
    const QString model = body.value(QStringLiteral("model")).toString();
    // Without a true stream member the pieces are joined into one message, and the stall, drop,
    // split and end settings have no effect.
    if (!body.value(QStringLiteral("stream")).toBool()) {
        const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), answerOf(script)}};
        writeJson(responder, 200,
                  {{QStringLiteral("id"), QStringLiteral("chatcmpl-1")},
                   {QStringLiteral("object"), QStringLiteral("chat.completion")},
                   {QStringLiteral("model"), model},
                   {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                                      {QStringLiteral("message"), message},
                                                                      {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}});
        return;
    }
    // Builds one chunk around a delta; finish is null for all but the closing chunk.
    const auto chunk = [&](const QJsonObject& delta, const QJsonValue& finish) {
        QJsonObject c{{QStringLiteral("id"), QStringLiteral("gen-1")},
                      {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
                      {QStringLiteral("model"), model},
                      {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                                         {QStringLiteral("delta"), delta},
                                                                         {QStringLiteral("finish_reason"), finish}}}}};
        if (profile_ == Profile::OpenAi)
            c.insert(QStringLiteral("obfuscation"), QStringLiteral("0gUaBW"));
        if (profile_ == Profile::OpenRouter)
            c.insert(QStringLiteral("provider"), QStringLiteral("Perplexity"));
        return c;
    };
    QList<QByteArray> frames;
    // These SSE comments count as frames for stallAfter and dropAfter: with OpenRouter, stallAfter
    // = 2 sends both of them and no data.
    if (profile_ == Profile::OpenRouter)
        frames << ": OPENROUTER PROCESSING\n\n" << ": OPENROUTER PROCESSING\n\n";
    // Raw payloads replace the whole answer: neither firstChunkExtra nor a closing [DONE] is
    // added, so a test that wants the end marker has to list it.
    if (!script.rawEvents.isEmpty()) {
        for (const QByteArray& data : script.rawEvents)
            frames << frame(data);
    } else {
        QJsonObject first = chunk({{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), QString()}},
                                  QJsonValue::Null);
        // Merged at the top level of the chunk, where a member of the same name, such as choices,
        // is replaced and not combined.
        for (auto it = script.firstChunkExtra.begin(); it != script.firstChunkExtra.end(); ++it)
            first.insert(it.key(), it.value());
        frames << frame(compact(first));
        for (const QString& piece : script.pieces)
            frames << frame(compact(chunk({{QStringLiteral("content"), piece}}, QJsonValue::Null)));
        // The default pieces give five frames: the role, two pieces, the stop chunk and [DONE].
        // omitEnd drops the last two, so the stream closes in the ordinary way but the answer has
        // no end.
        if (!script.omitEnd)
            frames << frame(compact(chunk({}, QStringLiteral("stop")))) << frame("[DONE]");
    }
    writeStream(frames, script, responder);
}

} // namespace vantorel::testing
