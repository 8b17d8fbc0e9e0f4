#pragma once

#include "common/ai_services/http_chat_model.h"

namespace vantorel::common::ai {

// generateContent and streamGenerateContent (alt=sse), the key in a header.
// Only a system message that stands first is sent, as the system instruction;
// the temperature is the only generation setting.
class GeminiChatModel : public HttpChatModel {
public:
    GeminiChatModel(Secret key, QString baseUrl, Options options);

protected:
    platform::HttpCallRequest request(const Prompt& prompt, bool streamed) const override;
    QString answerText(const QJsonObject& reply) const override;
    Step read(const platform::SseEvent& event) const override;

private:
    // The text of one response (thought parts skipped); a blocked prompt or an error throws.
    QString responseText(const QJsonObject& response, bool* finished) const;
};

} // namespace vantorel::common::ai
