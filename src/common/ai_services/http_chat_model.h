#pragma once

#include "common/ai_services/chat_model.h"
#include "common/ai_services/provider_error.h"
#include "core/secret.h"
#include "platform/http/http_body_stream.h"
#include "platform/http/http_call.h"
#include "platform/http/sse_parser.h"

#include <QJsonObject>

namespace vantorel::common::ai {

// What the provider clients share: one-shot calls with retries, streams read
// as Server-Sent Events until the provider's end of answer, and provider
// failures turned into ProviderErrors whose text never carries the key.
class HttpChatModel : public ChatModel {
public:
    HttpChatModel(QString provider, Secret key, QString baseUrl, Options options);

    QCoro::Task<ChatMessage> invoke(Prompt prompt) override;
    state::Stream<QString> stream(Prompt prompt) override;

    const QString& provider() const { return provider_; }

protected:
    // What one event of the stream means.
    struct Step {
        QString text;          // new answer text, may be empty
        bool complete = false; // the answer is whole: the body may end now
        bool stop = false;     // the answer is whole and nothing after it is read
    };

    virtual platform::HttpCallRequest request(const Prompt& prompt, bool streamed) const = 0;
    // The answer text of a one-shot reply; throws ProviderError for an answer that reports a failure.
    virtual QString answerText(const QJsonObject& reply) const = 0;
    virtual Step read(const platform::SseEvent& event) const = 0;
    // The provider's message in an error body (several shapes), empty when it has none.
    virtual QString errorMessage(const QByteArray& body) const;

    ProviderError failure(int status, const QString& providerMessage, const QString& code = {}) const;
    // A failed call as the ProviderError the caller sees.
    ProviderError translate(const Error& error) const;

    const Secret& key() const { return key_; }
    // Events of the stream read into `out`; `complete` tells whether the answer's end was seen.
    void readEvents(const QList<platform::SseEvent>& events, bool& complete, const platform::BodyOutput<QString>& out) const;
    const QString& baseUrl() const { return baseUrl_; }

private:
    QString provider_;
    Secret key_;
    QString baseUrl_;
};

// A parsed stream event; malformed JSON throws the provider's error.
QJsonObject eventObject(const HttpChatModel& model, const platform::SseEvent& event);

} // namespace vantorel::common::ai
