#pragma once

#include "common/ai_services/chat_message.h"
#include "core/secret.h"
#include "core/state/stream.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vantorel::common {
class Environment;
}

namespace vantorel::common::ai {

// One web page an answer of the web-grounded stream cites.
struct PerplexitySearchResult {
    QString url;
    QString title;
    QString snippet;
    bool operator==(const PerplexitySearchResult&) const = default;
};

// Perplexity Sonar through OpenRouter: an answer that searches the web, with
// the pages it cites reported once. One instance per question.
class PerplexityService {
public:
    using CitationsCallback = std::function<void(const QStringList& citations, const QList<PerplexitySearchResult>& results)>;

    // At the OpenRouter address of `environment`, introduced as its release site.
    PerplexityService(const Environment& environment, Secret apiKey);

    // New pieces of answer text as they arrive; the request goes out when the
    // stream is listened to. `onCitations` is called at most once, with the
    // citations of the first chunk that decodes, when it has some. The stream
    // ends with the body ("data: [DONE]" does not end it), with the error
    // "Perplexity API streaming error: <status>" for a status other than 200,
    // or with an error when the provider stalls.
    state::Stream<QString> chatStream(const Prompt& messages, CitationsCallback onCitations) const;

private:
    Secret apiKey_;
    QString baseUrl_; // the OpenRouter API root
    QString referer_; // the release site
};

} // namespace vantorel::common::ai
