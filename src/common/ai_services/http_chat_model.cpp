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
    if (parsed.error != QJsonParseError::NoError)
        return QString::fromUtf8(body).trimmed();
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
    if (const auto* provider = dynamic_cast<const ProviderError*>(&error))
        return *provider;
    if (const auto* http = dynamic_cast<const HttpCallError*>(&error)) {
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
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        throw failure(result->head.status, QStringLiteral("the answer is not a JSON object"), QStringLiteral("malformed"));
    co_return ChatMessage::ai(answerText(document.object()));
}

state::Stream<QString> HttpChatModel::stream(Prompt prompt)
{
    const auto self = std::static_pointer_cast<HttpChatModel>(shared_from_this());
    const platform::HttpCallRequest call = request(prompt, true);
    return state::Stream<QString>([self, call](state::StreamSink<QString> sink) {
        struct Reading {
            platform::SseParser parser;
            bool complete = false;
            bool ended = false;
            state::StreamSubscription http;
        };
        auto reading = std::make_shared<Reading>();
        const std::weak_ptr<Reading> weak = reading;
        const auto end = [weak, sink](const std::optional<ProviderError>& error) {
            const auto r = weak.lock();
            if (!r || r->ended)
                return;
            r->ended = true;
            if (error)
                sink.addError(*error);
            sink.close();
            r->http.cancel(); // closes the connection when the answer ended before the body
        };
        const auto readEvents = [self, sink, end, weak](const QList<platform::SseEvent>& events) {
            for (const platform::SseEvent& event : events) {
                const auto r = weak.lock();
                if (!r || r->ended || !sink.isActive())
                    return;
                if (event.data.isEmpty())
                    continue; // an empty event carries nothing to decode
                const Step step = self->read(event);
                if (!step.text.isEmpty())
                    sink.add(step.text);
                r->complete = r->complete || step.complete || step.stop;
                if (step.stop) {
                    end(std::nullopt);
                    return;
                }
            }
        };
        reading->http = platform::streamHttp(platform::outsideNetwork(), call)
                            .listen(
                                [self, weak, readEvents, end](const HttpStreamItem& item) {
                                    const auto r = weak.lock();
                                    if (!r || r->ended || item.head)
                                        return;
                                    try {
                                        readEvents(r->parser.feed(item.bytes));
                                    } catch (const Error& error) {
                                        end(self->translate(error));
                                    }
                                },
                                [self, end](const Error& error) { end(self->translate(error)); },
                                [self, weak, readEvents, end] {
                                    const auto r = weak.lock();
                                    if (!r || r->ended)
                                        return;
                                    try {
                                        readEvents(r->parser.finish());
                                    } catch (const Error& error) {
                                        end(self->translate(error));
                                        return;
                                    }
                                    if (r->complete)
                                        end(std::nullopt);
                                    else
                                        end(self->failure(0, QStringLiteral("the answer stream ended before it was complete"),
                                                          QStringLiteral("truncated")));
                                });
        return std::function<void()>([reading] {
            reading->ended = true;
            reading->http.cancel();
        });
    });
}

} // namespace vantorel::common::ai
