#pragma once

#include "common/ai_services/http_chat_model.h"

namespace vantorel::common::ai {

// The Messages format: at most 1024 output tokens; only a system message that
// stands first is sent, as the request's system prompt; later system messages
// are left out.
class AnthropicChatModel : public HttpChatModel {
public:
    AnthropicChatModel(Secret key, QString baseUrl, Options options);

    static constexpr int maxTokens = 1024;
    static inline const QByteArray apiVersion = "2023-06-01";

protected:
    platform::HttpCallRequest request(const Prompt& prompt, bool streamed) const override;
    QString answerText(const QJsonObject& reply) const override;
    Step read(const platform::SseEvent& event) const override;
};

} // namespace vantorel::common::ai
