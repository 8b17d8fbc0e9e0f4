/*
 * Speaks the Gemini generateContent API for HttpChatModel, which does the sending. request() turns
 * a prompt into the JSON body and the URL, one-shot or streamed. Both kinds of reply are read as
 * the same shape, so answerText() and read() go through responseText(), which gathers the text and
 * throws for an error, a blocked prompt or a stopped answer.
 */
#include "common/ai_services/gemini_chat_model.h"

#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace vantorel::common::ai {

GeminiChatModel::GeminiChatModel(Secret key, QString baseUrl, Options options)
    : HttpChatModel(QStringLiteral("Gemini"), std::move(key), std::move(baseUrl), std::move(options))
{
}

platform::HttpCallRequest GeminiChatModel::request(const Prompt& prompt, bool streamed) const
{
    const auto parts = [](const QString& text) {
        return json::OrderedJson::array({json::OrderedJson::object({{QStringLiteral("text"), text}})});
    };
    json::OrderedJson contents = json::OrderedJson::array();
    for (const ChatMessage& m : prompt) {
        // System messages are left out of the contents; one that stands first is added to the body
        // below.
        if (m.role == ChatMessage::Role::System)
            continue;
        contents.append(json::OrderedJson::object(
            {{QStringLiteral("role"), m.role == ChatMessage::Role::Ai ? QStringLiteral("model") : QStringLiteral("user")},
             {QStringLiteral("parts"), parts(m.text)}}));
    }
    json::OrderedJson body = json::OrderedJson::object({{QStringLiteral("contents"), std::move(contents)}});
    if (!prompt.isEmpty() && prompt.first().role == ChatMessage::Role::System)
        body.insert(QStringLiteral("systemInstruction"),
                    json::OrderedJson::object({{QStringLiteral("parts"), parts(prompt.first().text)}}));
    body.insert(QStringLiteral("generationConfig"),
                json::OrderedJson::object({{QStringLiteral("temperature"), options().temperature}}));

    // The id goes into the path: encoded whole, so it cannot add segments or a query.
    const QString model = QString::fromLatin1(QUrl::toPercentEncoding(options().model));
    platform::HttpCallRequest call;
    // The two-argument arg() fills both places in one pass. An encoded id such as "a%2Fb" contains
    // "%2", which a second, chained arg() would replace.
    call.url = platform::joinUrl(baseUrl(), QStringLiteral("/v1beta/models/%1:%2")
                                                .arg(model, streamed ? QStringLiteral("streamGenerateContent?alt=sse")
                                                                     : QStringLiteral("generateContent")));
    call.headers = {{"Content-Type", "application/json"}, {"x-goog-api-key", key().reveal().toUtf8()}};
    call.body = body.toJson();
    return call;
}

QString GeminiChatModel::responseText(const QJsonObject& response, bool* finished) const
{
    // A failure can also come inside a stream event; its code, such as 429, becomes the status of
    // the thrown error.
    const QJsonValue error = response.value(QStringLiteral("error"));
    if (error.isObject())
        throw failure(error.toObject().value(QStringLiteral("code")).toInt(),
                      error.toObject().value(QStringLiteral("message")).toString(), QStringLiteral("stream_error"));
    const QJsonArray candidates = response.value(QStringLiteral("candidates")).toArray();
    // No candidate and no block reason gives an empty text and leaves finished untouched, so the
    // step from read() stays incomplete.
    if (candidates.isEmpty()) {
        const QString blocked = response.value(QStringLiteral("promptFeedback")).toObject().value(QStringLiteral("blockReason")).toString();
        if (!blocked.isEmpty())
            throw failure(0, QStringLiteral("the prompt was blocked (%1)").arg(blocked), QStringLiteral("blocked"));
        return {};
    }
    const QJsonObject candidate = candidates.first().toObject();
    QString text;
    for (const QJsonValue& part : candidate.value(QStringLiteral("content")).toObject().value(QStringLiteral("parts")).toArray()) {
        const QJsonObject p = part.toObject();
        if (!p.value(QStringLiteral("thought")).toBool())
            text += p.value(QStringLiteral("text")).toString();
    }
    // No reason yet means that more may follow. STOP and MAX_TOKENS both end the answer normally,
    // so one cut at the token limit is returned as it stands; another reason, such as SAFETY,
    // throws even when text came with it.
    const QString reason = candidate.value(QStringLiteral("finishReason")).toString();
    if (!reason.isEmpty() && reason != QLatin1String("STOP") && reason != QLatin1String("MAX_TOKENS"))
        throw failure(0, QStringLiteral("the answer was stopped (%1)").arg(reason), QStringLiteral("blocked"));
    if (finished)
        *finished = !reason.isEmpty();
    return text;
}

QString GeminiChatModel::answerText(const QJsonObject& reply) const { return responseText(reply, nullptr); }

// Sets complete but not stop, so the base class reads on until the body ends and still passes on
// later text.
HttpChatModel::Step GeminiChatModel::read(const platform::SseEvent& event) const
{
    Step step;
    step.text = responseText(eventObject(*this, event), &step.complete);
    return step;
}

} // namespace vantorel::common::ai
