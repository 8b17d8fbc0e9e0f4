/*
 * Runs the exchange that the provider clients share: a subclass builds the request and decodes
 * replies, while this code sends, parses and reports failures. invoke() waits for the whole reply
 * and hands its JSON to answerText(). stream() feeds body bytes through an SSE parser to
 * readEvents(), which asks the subclass's read() what each event means. Failed calls pass through
 * translate() to become ProviderErrors.
 */
#include "common/ai_services/http_chat_model.h"

#include "core/async/completion.h"
#include "core/log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantorel::common::ai {

using platform::HttpCallError;
using platform::HttpStreamItem;

HttpChatModel::HttpChatModel(QString provider, Secret key, QString baseUrl, Options options)
    : ChatModel(std::move(options)), provider_(std::move(provider)), key_(std::move(key)), baseUrl_(std::move(baseUrl))
{
}

QString HttpChatModel::errorMessage(const QByteArray& body) const
{
    QJsonParseError parsed;
    QJsonDocument document = QJsonDocument::fromJson(body, &parsed);
    // A body that is not JSON, such as a plain text page, is used as it came, trimmed.
    if (parsed.error != QJsonParseError::NoError)
        return QString::fromUtf8(body).trimmed();
    // Takes an object or a list that starts with one: [{"error": {"message": "Busy"}}] gives
    // "Busy", and so do {"error": "Busy"} and {"message": "Busy"}.
    QJsonObject object = document.isArray() ? document.array().first().toObject() : document.object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString())
        return error.toString();
    const QJsonObject inner = error.toObject();
    QString message = inner.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = object.value(QStringLiteral("message")).toString();
    return message;
}

ProviderError HttpChatModel::failure(int status, const QString& providerMessage, const QString& code) const
{
    return ProviderError(provider_, status, safeProviderText(providerMessage, key_), code);
}

ProviderError HttpChatModel::translate(const Error& error) const
{
    // An error that is already a ProviderError passes unchanged; building it again below would
    // lose its status.
    if (const auto* provider = dynamic_cast<const ProviderError*>(&error))
        return *provider;
    if (const auto* http = dynamic_cast<const HttpCallError*>(&error)) {
        // Only a status failure has a reply to take a number and a message from; the others get
        // status 0 and a code.
        switch (http->kind()) {
        case HttpCallError::Kind::Status: return failure(http->status(), errorMessage(http->body()));
        case HttpCallError::Kind::Timeout: return failure(0, http->message(), QStringLiteral("timeout"));
        case HttpCallError::Kind::Network: return failure(0, http->message(), QStringLiteral("network"));
        }
    }
    return failure(0, error.message(), error.code());
}

QJsonObject eventObject(const HttpChatModel& model, const platform::SseEvent& event)
{
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(event.data.toUtf8(), &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        throw ProviderError(model.provider(), 0, QStringLiteral("a malformed stream event"), QStringLiteral("malformed"));
    return document.object();
}

QCoro::Task<ChatMessage> HttpChatModel::invoke(Prompt prompt)
{
    const auto self = shared_from_this(); // the call may outlive the caller's handle
    platform::HttpCallRequest call = request(prompt, false);
    std::optional<platform::HttpResult> result;
    std::optional<ProviderError> failed;
    try {
        result = co_await platform::sendHttp(platform::outsideNetwork(), std::move(call));
    } catch (const Error& error) {
        failed = translate(error);
    }
    if (failed)
        throw *failed;
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(result->body, &parsed);
    // The reply did arrive, so the error keeps its HTTP status, unlike a network failure.
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        throw failure(result->head.status, QStringLiteral("the answer is not a JSON object"), QStringLiteral("malformed"));
    co_return ChatMessage::ai(answerText(document.object()));
}

void HttpChatModel::readEvents(const QList<platform::SseEvent>& events, bool& complete,
                               const platform::BodyOutput<QString>& out) const
{
    for (const platform::SseEvent& event : events) {
        // Checked before each event, since one chunk can hold several and the output may close
        // between them.
        if (!out.isOpen())
            return;
        if (event.data.isEmpty())
            continue; // an empty event carries nothing to decode
        const Step step = read(event);
        if (!step.text.isEmpty())
            out.add(step.text);
        // Once true it stays true: an event after the finishing one must not make the answer look
        // unfinished.
        complete = complete || step.complete || step.stop;
        if (step.stop) {
            out.finish(); // nothing after the end of the answer is read
            return;
        }
    }
}

state::Stream<QString> HttpChatModel::stream(Prompt prompt)
{
    // The callbacks below run after this function has returned, so they share ownership of the
    // model. The cast is needed to reach this class's own members.
    const auto self = std::static_pointer_cast<HttpChatModel>(shared_from_this());
    return platform::readBody<QString>(request(prompt, true), [self] {
        // Made anew for each reader and shared by its read and end callbacks, because an event can
        // be split between chunks.
        auto parser = std::make_shared<platform::SseParser>();
        auto complete = std::make_shared<bool>(false);
        platform::BodyReader<QString> reader;
        reader.read = [self, parser, complete](const QByteArray& bytes, const platform::BodyOutput<QString>& out) {
            self->readEvents(parser->feed(bytes), *complete, out);
        };
        reader.end = [self, parser, complete](const platform::BodyOutput<QString>& out) {
            // The parser's last events are read before the check, as one of them may finish the
            // answer. A body that ends after "Hel" with no finishing event fails as truncated
            // instead of passing for a whole answer.
            self->readEvents(parser->finish(), *complete, out);
            if (!*complete)
                out.fail(self->failure(0, QStringLiteral("the answer stream ended before it was complete"), QStringLiteral("truncated")));
        };
        reader.failure = [self](const Error& cause, const platform::BodyOutput<QString>& out) { out.fail(self->translate(cause)); };
        return reader;
    });
}

} // namespace vantorel::common::ai
