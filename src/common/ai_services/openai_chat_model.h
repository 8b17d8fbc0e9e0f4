#pragma once

#include "common/ai_services/http_chat_model.h"

namespace vantorel::common::ai {

// The Chat Completions format: OpenAI itself, and the compatible endpoints of
// xAI and OpenRouter (another base address, other extra headers). `apiRoot`
// is the address the "/chat/completions" path goes under.
class OpenAiChatModel : public HttpChatModel {
public:
    OpenAiChatModel(QString provider, Secret key, QString apiRoot, Options options, platform::HttpHeaders extraHeaders = {});

protected:
    platform::HttpCallRequest request(const Prompt& prompt, bool streamed) const override;
    QString answerText(const QJsonObject& reply) const override;
    Step read(const platform::SseEvent& event) const override;

private:
    platform::HttpHeaders extraHeaders_;
};

// The role names of the format: "system", "user", "assistant".
QString openAiRole(ChatMessage::Role role);

} // namespace vantorel::common::ai
