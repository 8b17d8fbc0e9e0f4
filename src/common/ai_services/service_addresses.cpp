#include "common/ai_services/service_addresses.h"

#include "app/environment.h"

namespace vantorel::common::ai {

namespace {
QString setting(const char* key, const char* fallback)
{
    QString value = app::envValue(QString::fromLatin1(key)).value_or(QString::fromLatin1(fallback));
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}
} // namespace

QString openAiRoot() { return setting("OPENAI_BASE_URL", "https://api.openai.com"); }
QString anthropicRoot() { return setting("ANTHROPIC_BASE_URL", "https://api.anthropic.com"); }
QString geminiRoot() { return setting("GEMINI_BASE_URL", "https://generativelanguage.googleapis.com"); }
QString xaiRoot() { return setting("XAI_BASE_URL", "https://api.x.ai"); }
QString openRouterRoot() { return setting("OPENROUTER_BASE_URL", "https://openrouter.ai"); }
QString chatBackendRoot() { return setting("CHAT_BACKEND_BASE_URL", "http://localhost:8080"); }

QString openRouterApi() { return openRouterRoot() + QStringLiteral("/api/v1"); }

} // namespace vantorel::common::ai
