#pragma once

#include <QString>

namespace vantorel::common {
class Environment;
}

// The root addresses of the model providers: settings of the window's
// environment, each defaulting to the service's own, without a trailing "/".
// The clients add their fixed paths ("/v1", "/api/v1", …) below the root.
namespace vantorel::common::ai {

QString openAiRoot(const Environment& environment);     // OPENAI_BASE_URL
QString anthropicRoot(const Environment& environment);  // ANTHROPIC_BASE_URL
QString geminiRoot(const Environment& environment);     // GEMINI_BASE_URL
QString xaiRoot(const Environment& environment);        // XAI_BASE_URL
QString openRouterRoot(const Environment& environment); // OPENROUTER_BASE_URL

// The chat backend on the user's machine (CHAT_BACKEND_BASE_URL).
QString chatBackendRoot(const Environment& environment);

// The OpenRouter API root with its path "/api/v1".
QString openRouterApi(const Environment& environment);

} // namespace vantorel::common::ai
