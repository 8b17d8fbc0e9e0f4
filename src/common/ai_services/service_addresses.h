#pragma once

#include <QString>

// The root addresses of the model providers: settings of the environment asset
// (the process environment wins), each defaulting to the service's own. The
// clients add their fixed paths ("/v1", "/api/v1", …) below the root.
namespace vantorel::common::ai {

QString openAiRoot();     // OPENAI_BASE_URL
QString anthropicRoot();  // ANTHROPIC_BASE_URL
QString geminiRoot();     // GEMINI_BASE_URL
QString xaiRoot();        // XAI_BASE_URL
QString openRouterRoot(); // OPENROUTER_BASE_URL

// The chat backend on the user's machine (CHAT_BACKEND_BASE_URL).
QString chatBackendRoot();

// The OpenRouter API root with its path "/api/v1".
QString openRouterApi();

} // namespace vantorel::common::ai
