/*
 * Reads each service's root address from the environment, with a built-in default, and normalises
 * it so that callers can append paths that begin with "/".
 */
#include "common/ai_services/service_addresses.h"

#include "common/services/environment.h"

namespace vantorel::common::ai {

namespace {
QString setting(const Environment& environment, const char* key, const char* fallback)
{
    QString value = environment.value(QString::fromLatin1(key), QString::fromLatin1(fallback));
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}
} // namespace

QString openAiRoot(const Environment& e) { return setting(e, "OPENAI_BASE_URL", "https://api.openai.com"); }
QString anthropicRoot(const Environment& e) { return setting(e, "ANTHROPIC_BASE_URL", "https://api.anthropic.com"); }
QString geminiRoot(const Environment& e) { return setting(e, "GEMINI_BASE_URL", "https://generativelanguage.googleapis.com"); }
QString xaiRoot(const Environment& e) { return setting(e, "XAI_BASE_URL", "https://api.x.ai"); }
QString openRouterRoot(const Environment& e) { return setting(e, "OPENROUTER_BASE_URL", "https://openrouter.ai"); }
QString chatBackendRoot(const Environment& e) { return setting(e, "CHAT_BACKEND_BASE_URL", "http://localhost:8080"); }

QString openRouterApi(const Environment& e) { return openRouterRoot(e) + QStringLiteral("/api/v1"); }

} // namespace vantorel::common::ai
