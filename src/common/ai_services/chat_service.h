#pragma once

#include "common/ai_services/chat_response.h"
#include "core/async/ticker.h"
#include "core/secret.h"
#include "core/state/stream.h"

#include <QString>
#include <chrono>
#include <optional>

namespace vantorel::common::ai {

// The named arguments of a question.
struct ChatRequestOptions {
    // Text the caller gathered (note excerpts, space passages, web pages); sent also when empty.
    std::optional<QString> additionalContext;
    // True when the backend must not store the exchange.
    bool skipSave = false;
};

// The client of the chat backend on the user's machine: one question with
// the model and key goes out, and progress steps, answer text, the pages used
// and errors stream back. Answer text is re-timed to an even pace. Holds no
// state between calls; each screen makes its own.
class ChatService {
public:
    // The pace of answer text: this many user-perceived characters per tick.
    static constexpr qsizetype clustersPerTick = 12;
    static constexpr std::chrono::milliseconds tickPeriod{120};

    // At `baseUrl`: the window's chatBackendRoot, "http://localhost:8080" unless configured.
    explicit ChatService(QString baseUrl);

    const QString& baseUrl() const { return baseUrl_; }

    // The request starts now; items wait for the stream's one listener.
    // An empty key throws "No API key provided for <provider> / <model id>"
    // before any request; a label outside the catalogue throws the
    // catalogue's message. Every other failure is an error item, after which
    // the stream closes: "Server error: <status> - <body>" for a status other
    // than 200, "Error: <reason>" when the exchange fails (also after
    // `idleTimeout` without a byte). Errors inside the stream do not end it.
    state::Stream<StreamedResponseData> sendMessageStream(const Secret& apiKey, const QString& chatId,
                                                          const QString& message, const QString& modelLabel,
                                                          const QString& userId, ChatRequestOptions options = {}) const;

    // Tests step the pace themselves and shorten the limit.
    void setTickers(async::TickerFactory tickers) { tickers_ = std::move(tickers); }
    void setIdleTimeout(std::chrono::milliseconds limit) { idleTimeout_ = limit; }

private:
    QString baseUrl_;
    async::TickerFactory tickers_;
    std::chrono::milliseconds idleTimeout_{std::chrono::seconds(120)};
};

} // namespace vantorel::common::ai
