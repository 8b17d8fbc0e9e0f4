/*
 * Turns a prompt into an HTTP call in the Messages format and reads the answer back, whole or
 * streamed. request() builds both kinds of call and differs only by the streamed flag;
 * answerText() then reads a complete JSON reply, while read() takes one server-sent event at a
 * time and returns a step with new text or the stop mark. Errors reported inside a reply or an
 * event are thrown as failures. No state is kept between calls.
 */
#include "common/ai_services/anthropic_chat_model.h"

#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantorel::common::ai {

AnthropicChatModel::AnthropicChatModel(Secret key, QString baseUrl, Options options)
    : HttpChatModel(QStringLiteral("Anthropic"), std::move(key), std::move(baseUrl), std::move(options))
{
}

platform::HttpCallRequest AnthropicChatModel::request(const Prompt& prompt, bool streamed) const
{
    json::OrderedJson messages = json::OrderedJson::array();
    for (const ChatMessage& m : prompt) {
        // System messages have no place in the message array; a leading one goes into the "system"
        // field below. A prompt of human, then system, therefore sends the human message alone and
        // no "system" field.
        if (m.role == ChatMessage::Role::System)
            continue;
        messages.append(json::OrderedJson::object(
            {{QStringLiteral("role"), m.role == ChatMessage::Role::Ai ? QStringLiteral("assistant") : QStringLiteral("user")},
             {QStringLiteral("content"), m.text}}));
    }
    json::OrderedJson body = json::OrderedJson::object(
        {{QStringLiteral("model"), options().model}, {QStringLiteral("max_tokens"), maxTokens}});
    if (!prompt.isEmpty() && prompt.first().role == ChatMessage::Role::System)
        body.insert(QStringLiteral("system"), prompt.first().text);
    body.insert(QStringLiteral("messages"), std::move(messages));
    body.insert(QStringLiteral("temperature"), options().temperature);
    // The flag is used twice, here and in the "accept" header below, and the two must agree on the
    // format of the reply.
    if (streamed)
        body.insert(QStringLiteral("stream"), true);

    platform::HttpCallRequest call;
    call.url = platform::joinUrl(baseUrl(), QStringLiteral("/v1/messages"));
    call.headers = {{"content-type", "application/json"},
                    {"x-api-key", key().reveal().toUtf8()},
                    {"anthropic-version", apiVersion},
                    {"accept", streamed ? "text/event-stream" : "application/json"}};
    call.body = body.toJson();
    return call;
}

QString AnthropicChatModel::answerText(const QJsonObject& reply) const
{
    // An error can arrive as a well-formed JSON object, so it is checked before the content;
    // otherwise it would pass as an empty answer.
    if (reply.value(QStringLiteral("type")).toString() == QLatin1String("error"))
        throw failure(0, errorMessage(QJsonDocument(reply).toJson()));
    QString text;
    // An answer may come in several blocks. Text blocks are joined without a separator and other
    // kinds are skipped, so a reply with no text block gives an empty string.
    for (const QJsonValue& block : reply.value(QStringLiteral("content")).toArray()) {
        if (block.toObject().value(QStringLiteral("type")).toString() == QLatin1String("text"))
            text += block.toObject().value(QStringLiteral("text")).toString();
    }
    return text;
}

HttpChatModel::Step AnthropicChatModel::read(const platform::SseEvent& event) const
{
    Step step;
    const QJsonObject data = eventObject(*this, event);
    QString type = event.type;
    // "message" is the type an event has when the stream names none; the type inside the JSON data
    // then decides.
    if (type == QLatin1String("message"))
        type = data.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("error"))
        throw failure(0, errorMessage(event.data.toUtf8()), QStringLiteral("stream_error"));
    if (type == QLatin1String("message_stop")) {
        step.stop = true;
    } else if (type == QLatin1String("content_block_delta")) {
        const QJsonObject delta = data.value(QStringLiteral("delta")).toObject();
        if (delta.value(QStringLiteral("type")).toString() == QLatin1String("text_delta"))
            step.text = delta.value(QStringLiteral("text")).toString();
    }
    // ping, the block and message frames and unknown events carry no answer text.
    return step;
}

} // namespace vantorel::common::ai
