/*
 * Checks a request the way a client has to get it right, then plays the script chosen for it. The
 * checks run in a fixed order: key, version header, required fields, and after them a scripted
 * failure. What passes is answered either as one JSON message or as a list of named events that
 * writeStream sends. Both forms carry the script's text and echo the requested model.
 */
#include "support/fakes/fake_anthropic.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantorel::testing {

namespace {

// Every refusal and scripted failure shares this shape, with a fixed request_id that tests can
// rely on.
QJsonObject errorBody(const QString& type, const QString& message)
{
    return {{QStringLiteral("type"), QStringLiteral("error")},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("message"), message}}},
            {QStringLiteral("request_id"), QStringLiteral("req_1")}};
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace

FakeAnthropic::FakeAnthropic(QByteArray key, QObject* parent) : FakeModelProvider(std::move(key), parent)
{
    handleRaw("POST", QStringLiteral("/v1/messages"), [this](const RecordedRequest& request, QHttpServerResponder& responder) {
        answer(request, responder);
    });
}

void FakeAnthropic::answer(const RecordedRequest& request, QHttpServerResponder& responder)
{
    if (request.header("x-api-key") != key()) {
        // The refused key is repeated in the message, so the error text a client receives contains
        // it.
        writeJson(responder, 401, errorBody(QStringLiteral("authentication_error"),
                                            QStringLiteral("invalid x-api-key %1").arg(QString::fromUtf8(request.header("x-api-key")))));
        return;
    }
    if (request.header("anthropic-version").isEmpty()) {
        writeJson(responder, 400, errorBody(QStringLiteral("invalid_request_error"), QStringLiteral("anthropic-version missing")));
        return;
    }
    const QJsonObject body = request.json().toObject();
    // The first missing field is the one reported: a body with only a model gets "max_tokens:
    // Field required". Only presence is checked, not type or value.
    for (const char* required : {"model", "max_tokens", "messages"}) {
        if (!body.contains(QLatin1String(required))) {
            writeJson(responder, 400, errorBody(QStringLiteral("invalid_request_error"),
                                                QStringLiteral("%1: Field required").arg(QLatin1String(required))));
            return;
        }
    }
    // Chosen after the checks, so a malformed request gets its 401 or 400 even when the script
    // holds a failure.
    const ModelScript script = scriptFor(request);
    if (script.failStatus) {
        writeJson(responder, script.failStatus, errorBody(QStringLiteral("api_error"), script.failMessage));
        return;
    }
    const QString model = body.value(QStringLiteral("model")).toString();
    // A missing stream field reads as false and gets the single message.
    if (!body.value(QStringLiteral("stream")).toBool()) {
        writeJson(responder, 200,
                  {{QStringLiteral("id"), QStringLiteral("msg_1")}, {QStringLiteral("type"), QStringLiteral("message")},
                   {QStringLiteral("role"), QStringLiteral("assistant")},
                   {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                      {QStringLiteral("text"), answerOf(script)}}}},
                   {QStringLiteral("model"), model}, {QStringLiteral("stop_reason"), QStringLiteral("end_turn")}});
        return;
    }
    // The event's name is also written into the data as its type, so the two cannot disagree. The
    // data is taken by value because it is changed here.
    const auto event = [](const QByteArray& name, QJsonObject data) {
        data.insert(QStringLiteral("type"), QString::fromLatin1(name));
        return frame(compact(data), name);
    };
    QList<QByteArray> frames;
    frames << event("message_start", {{QStringLiteral("message"), QJsonObject{{QStringLiteral("id"), QStringLiteral("msg_1")},
                                                                              {QStringLiteral("role"), QStringLiteral("assistant")},
                                                                              {QStringLiteral("model"), model}}}})
           << event("content_block_start", {{QStringLiteral("index"), 0},
                                            {QStringLiteral("content_block"), QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                                          {QStringLiteral("text"), QString()}}}})
           << event("ping", {});
    // One delta per piece, all for block 0, the only block opened. The pieces "Hel" and "lo" give
    // two deltas that a client has to join; a script without pieces gives a block that opens and
    // closes empty.
    for (const QString& piece : script.pieces)
        frames << event("content_block_delta", {{QStringLiteral("index"), 0},
                                                {QStringLiteral("delta"), QJsonObject{{QStringLiteral("type"), QStringLiteral("text_delta")},
                                                                                      {QStringLiteral("text"), piece}}}});
    frames << event("content_block_stop", {{QStringLiteral("index"), 0}})
           << event("message_delta", {{QStringLiteral("delta"), QJsonObject{{QStringLiteral("stop_reason"), QStringLiteral("end_turn")}}}});
    // Without message_stop the stream still carries its stop_reason but lacks the final event,
    // which lets a test see how a client treats a cut-off answer.
    if (!script.omitEnd)
        frames << event("message_stop", {});
    // The script goes along with the frames, as it also governs how they are sent.
    writeStream(frames, script, responder);
}

} // namespace vantorel::testing
