/*
 * Writes chat requests in the Chat Completions format and reads both kinds of reply. One body
 * builder serves whole and streamed calls, which differ in the "stream" field and the Accept
 * header. A whole reply then goes through answerText, while a streamed one goes through read event
 * by event, each call returning a Step with the new text and the end flags. The methods are const
 * and keep nothing between events, so joining the pieces is left to the caller.
 */
#include "common/ai_services/openai_chat_model.h"

#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantorel::common::ai {

QString openAiRole(ChatMessage::Role role)
{
    switch (role) {
    case ChatMessage::Role::System: return QStringLiteral("system");
    case ChatMessage::Role::Ai: return QStringLiteral("assistant");
    case ChatMessage::Role::Human: break;
    }
    // Human leaves the switch by break, so it shares this return with any value outside the enum.
    return QStringLiteral("user");
}

OpenAiChatModel::OpenAiChatModel(QString provider, Secret key, QString apiRoot, Options options,
                                 platform::HttpHeaders extraHeaders)
    : HttpChatModel(std::move(provider), std::move(key), std::move(apiRoot), std::move(options)),
      extraHeaders_(std::move(extraHeaders))
{
}

platform::HttpCallRequest OpenAiChatModel::request(const Prompt& prompt, bool streamed) const
{
    json::OrderedJson messages = json::OrderedJson::array();
    for (const ChatMessage& m : prompt)
        messages.append(json::OrderedJson::object({{QStringLiteral("role"), openAiRole(m.role)},
                                                   {QStringLiteral("content"), m.text}}));
    json::OrderedJson body = json::OrderedJson::object({{QStringLiteral("model"), options().model},
                                                        {QStringLiteral("messages"), std::move(messages)},
                                                        {QStringLiteral("temperature"), options().temperature}});
    if (streamed)
        body.insert(QStringLiteral("stream"), true);

    platform::HttpCallRequest call;
    call.url = platform::joinUrl(baseUrl(), QStringLiteral("/chat/completions"));
    call.headers = {{"Content-Type", "application/json"},
                    {"Authorization", "Bearer " + key().reveal().toUtf8()},
                    {"Accept", streamed ? "text/event-stream" : "application/json"}};
    // Empty for OpenAI and xAI; for OpenRouter it brings the HTTP-Referer and X-Title headers that
    // createChatModel supplies.
    call.headers << extraHeaders_;
    call.body = body.toJson();
    return call;
}

QString OpenAiChatModel::answerText(const QJsonObject& reply) const
{
    // An "error" field that is present but null counts as no error.
    if (reply.contains(QStringLiteral("error")) && !reply.value(QStringLiteral("error")).isNull())
        throw failure(0, errorMessage(QJsonDocument(reply).toJson()));
    const QJsonArray choices = reply.value(QStringLiteral("choices")).toArray();
    if (choices.isEmpty())
        throw failure(0, QStringLiteral("the answer has no choices"), QStringLiteral("malformed"));
    // Qt's JSON conversions give empty values for missing or mistyped fields, so a first choice
    // without a message, or with null content, returns an empty string and does not throw.
    return choices.first().toObject().value(QStringLiteral("message")).toObject().value(QStringLiteral("content")).toString();
}

HttpChatModel::Step OpenAiChatModel::read(const platform::SseEvent& event) const
{
    Step step;
    // The end marker is not JSON, so it has to be caught before the event is parsed as an object.
    if (event.data.startsWith(QLatin1String("[DONE]"))) {
        step.stop = true;
        return step;
    }
    const QJsonObject chunk = eventObject(*this, event);
    const QJsonValue error = chunk.value(QStringLiteral("error"));
    // An error that is absent, null or false lets the chunk through. Any other value throws, even
    // an empty string or 0.
    if (!error.isNull() && !error.isUndefined() && !(error.isBool() && !error.toBool()))
        throw failure(0, errorMessage(QJsonDocument(chunk).toJson()), QStringLiteral("stream_error"));
    const QJsonArray choices = chunk.value(QStringLiteral("choices")).toArray();
    // A chunk without choices skips the loop and gives a step with no text and no end flag, which
    // is not a failure.
    for (const QJsonValue& value : choices) {
        const QJsonObject choice = value.toObject();
        if (choice.value(QStringLiteral("index")).toInt() != 0)
            continue; // one answer is asked for
        const QJsonValue content = choice.value(QStringLiteral("delta")).toObject().value(QStringLiteral("content"));
        if (content.isString())
            step.text += content.toString();
        // While the answer is still running this is null, which toString turns into an empty
        // string, so the comparison below does not match. A text such as "stop" marks the step
        // complete, and content in the same chunk is kept because it was added first.
        const QJsonValue finish = choice.value(QStringLiteral("finish_reason"));
        if (finish.toString() == QLatin1String("error"))
            throw failure(0, QStringLiteral("the provider ended the answer with an error"), QStringLiteral("stream_error"));
        if (finish.isString())
            step.complete = true;
    }
    return step;
}

} // namespace vantorel::common::ai
