/*
 * Answers text generation requests in Gemini's JSON shape, whole or streamed. One route takes the
 * POSTs under the models path, and answer checks the key, the method, the stream format and the
 * message roles, in that order, before it asks the base class for a script. The script then
 * decides between an error, one full answer and a frame for each piece. The first check that fails
 * ends the request, so scriptFor sees just the requests that passed.
 */
#include "support/fakes/fake_gemini.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantorel::testing {

namespace {

QJsonObject errorBody(int code, const QString& message, const QString& status)
{
    return {{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                  {QStringLiteral("message"), message},
                                                  {QStringLiteral("status"), status}}}};
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Builds both the full answer and a single stream chunk. An empty finish leaves finishReason out,
// which tells the client that more chunks may follow.
QJsonObject response(const QString& text, const QString& finish)
{
    QJsonObject candidate{{QStringLiteral("content"), QJsonObject{{QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), text}}}},
                                                                  {QStringLiteral("role"), QStringLiteral("model")}}},
                          {QStringLiteral("index"), 0}};
    if (!finish.isEmpty())
        candidate.insert(QStringLiteral("finishReason"), finish);
    return {{QStringLiteral("candidates"), QJsonArray{candidate}},
            {QStringLiteral("usageMetadata"), QJsonObject{{QStringLiteral("totalTokenCount"), 3}}},
            {QStringLiteral("modelVersion"), QStringLiteral("gemini-2.5-flash")}};
}

} // namespace

FakeGemini::FakeGemini(QByteArray key, QObject* parent) : FakeModelProvider(std::move(key), parent)
{
    handleRaw("POST", QStringLiteral("/v1beta/models/*"), [this](const RecordedRequest& request, QHttpServerResponder& responder) {
        answer(request, responder);
    });
}

void FakeGemini::answer(const RecordedRequest& request, QHttpServerResponder& responder)
{
    // The header wins; the query is read just when the header is missing or empty.
    QByteArray key = request.header("x-goog-api-key");
    if (key.isEmpty())
        key = request.query.queryItemValue(QStringLiteral("key")).toUtf8();
    // The this-> is needed because the local key hides the base class's key().
    if (key != this->key()) {
        writeJson(responder, 400, errorBody(400, QStringLiteral("API key not valid. Please pass a valid API key."),
                                            QStringLiteral("INVALID_ARGUMENT")));
        return;
    }
    // The method follows the last colon: /v1beta/models/gemini-2.5-flash:generateContent gives
    // generateContent. A path without a colon comes back whole and ends in the 404 below.
    const QString method = request.path.section(QLatin1Char(':'), -1);
    const bool streamed = method == QLatin1String("streamGenerateContent");
    if (!streamed && method != QLatin1String("generateContent")) {
        writeJson(responder, 404, errorBody(404, QStringLiteral("method not found"), QStringLiteral("NOT_FOUND")));
        return;
    }
    if (streamed && request.query.queryItemValue(QStringLiteral("alt")) != QLatin1String("sse")) {
        writeJson(responder, 400, errorBody(400, QStringLiteral("this fake answers streams only with alt=sse"), QStringLiteral("INVALID_ARGUMENT")));
        return;
    }
    // A missing role reads as an empty string and is refused like an unknown one. Missing or empty
    // contents skip the loop and pass.
    for (const QJsonValue& content : request.json().toObject().value(QStringLiteral("contents")).toArray()) {
        const QString role = content.toObject().value(QStringLiteral("role")).toString();
        if ((role != QLatin1String("user") && role != QLatin1String("model")) ||
            content.toObject().value(QStringLiteral("parts")).toArray().isEmpty()) {
            writeJson(responder, 400, errorBody(400, QStringLiteral("Please use a valid role: user, model."), QStringLiteral("INVALID_ARGUMENT")));
            return;
        }
    }
    const ModelScript script = scriptFor(request);
    // The scripted number is used as HTTP status and as code in the body, while the status text
    // stays UNAVAILABLE whatever the number.
    if (script.failStatus) {
        writeJson(responder, script.failStatus, errorBody(script.failStatus, script.failMessage, QStringLiteral("UNAVAILABLE")));
        return;
    }
    if (!streamed) {
        writeJson(responder, 200, response(answerOf(script), QStringLiteral("STOP")));
        return;
    }
    QList<QByteArray> frames;
    for (qsizetype i = 0; i < script.pieces.size(); ++i) {
        // With three pieces the first two carry no finishReason and the third carries STOP, unless
        // omitEnd asks for a stream without its ending.
        const bool last = i + 1 == script.pieces.size();
        frames << frame(compact(response(script.pieces[i], last && !script.omitEnd ? QStringLiteral("STOP") : QString())));
    }
    writeStream(frames, script, responder);
}

} // namespace vantorel::testing
