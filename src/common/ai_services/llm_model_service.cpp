/*
 * Turns a picker label into what a chat request needs: a model id, a provider, an API key and a
 * client. Two constant tables drive it: the label picks a catalogue row, and the provider text in
 * that row picks both the key function and the client class. No state is kept between calls, so a
 * caller awaits getApiKey and then passes that key to createChatModel with the same label. A label
 * outside the catalogue throws with the code "unknown_model"; there is no fallback to a default
 * model.
 */
#include "common/ai_services/llm_model_service.h"

#include "backend/backend_client.h"
#include "backend/functions/functions_client.h"
#include "common/ai_services/anthropic_chat_model.h"
#include "common/ai_services/gemini_chat_model.h"
#include "common/ai_services/openai_chat_model.h"
#include "common/ai_services/service_addresses.h"
#include "common/services/environment.h"
#include "core/log.h"

#include <QJsonObject>
#include <array>

namespace vantorel::common::ai {

namespace {

// The model id goes to the provider unchanged, so its form has to suit the route: "gpt-4.1" goes
// straight to OpenAI, while "openai/gpt-4.1-mini" has a vendor prefix because it travels through
// OpenRouter.
struct CatalogueEntry {
    const char* label;
    const char* modelId;
    const char* provider;
};

// The picker's order.
constexpr std::array<CatalogueEntry, 9> kCatalogue{{
    {"instant", "perplexity/sonar", "openRouter"},
    {"OpenAI-4.1", "gpt-4.1", "openai"},
    {"OpenAI-4.1-mini", "openai/gpt-4.1-mini", "openRouter"},
    {"Claude-4-sonnet", "claude-sonnet-4-20250514", "anthropic"},
    {"Claude-3.5-haiku", "claude-3-5-haiku-latest", "anthropic"},
    {"Gemini-2.5-pro", "gemini-2.5-pro", "gemini"},
    {"Gemini-2.5-flash", "gemini-2.5-flash", "gemini"},
    {"Grok-4", "grok-4", "grok"},
    {"Grok-3-mini", "grok-3-mini", "grok"},
}};

struct KeySource {
    const char* provider;
    const char* function;
    const char* name; // in the console line and the missing-key text
};

// A provider used in kCatalogue needs a row here with the same spelling, case included; otherwise
// getApiKey throws before it fetches anything.
constexpr std::array<KeySource, 5> kKeySources{{
    {"openai", "get-openai-key", "OpenAI"},
    {"anthropic", "get-anthropic-key", "Anthropic"},
    {"gemini", "get-gemini-key", "Gemini"},
    {"openRouter", "get-openrouter-key", "OpenRouter"},
    {"grok", "get-grok-key", "Grok"},
}};

const CatalogueEntry* entryOf(const QString& label)
{
    for (const CatalogueEntry& e : kCatalogue) {
        if (label == QLatin1String(e.label))
            return &e;
    }
    return nullptr;
}

// The reference points into a table with static storage, so getApiKey can go on using it after its
// co_await.
const KeySource& keySourceOf(const QString& provider)
{
    for (const KeySource& k : kKeySources) {
        if (provider == QLatin1String(k.provider))
            return k;
    }
    throw Error(QStringLiteral("No key function for provider ") + provider);
}

} // namespace

QStringList LLMModelService::labels()
{
    QStringList out;
    for (const CatalogueEntry& e : kCatalogue)
        out << QString::fromLatin1(e.label);
    return out;
}

QString LLMModelService::getActualModelName(const QString& label)
{
    const CatalogueEntry* e = entryOf(label);
    if (!e)
        throw Error(QStringLiteral("Unknown or unsupported model: ") + label, QStringLiteral("unknown_model"));
    return QString::fromLatin1(e->modelId);
}

QString LLMModelService::getProvider(const QString& label)
{
    const CatalogueEntry* e = entryOf(label);
    if (!e)
        throw Error(QStringLiteral("Unsupported model selected: ") + label, QStringLiteral("unknown_model"));
    return QString::fromLatin1(e->provider);
}

QCoro::Task<Secret> LLMModelService::getApiKey(backend::BackendClient& client, QString label)
{
    const KeySource& source = keySourceOf(getProvider(label)); // an unknown label throws before any fetch
    if (QLatin1String(source.provider) == QLatin1String("openRouter"))
        vlog::info("🔥API가져오기");
    Secret key;
    // A failure in here is just logged and leaves the key empty. A failed call, an "apiKey" that
    // is not a string and an empty one therefore all end in the same "missing_key" error below.
    try {
        const backend::FunctionResponse response =
            co_await client.functions().invoke(QString::fromLatin1(source.function));
        const QJsonValue apiKey = response.json().toObject().value(QStringLiteral("apiKey"));
        if (apiKey.isString())
            key = Secret(apiKey.toString());
    } catch (const std::exception& e) {
        vlog::warn("Failed to get default ", source.name, " key: ", e.what());
    }
    if (key.isEmpty())
        throw Error(QStringLiteral("%1 API Key is missing").arg(QLatin1String(source.name)), QStringLiteral("missing_key"));
    co_return key;
}

std::shared_ptr<ChatModel> LLMModelService::createChatModel(const Environment& environment, const Secret& key,
                                                            const QString& label, double temperature)
{
    // The model name is looked up before the provider, so an unknown label fails here with the
    // wording of getActualModelName.
    const ChatModel::Options options{getActualModelName(label), temperature};
    const QString provider = getProvider(label);
    if (provider == QLatin1String("openai"))
        return std::make_shared<OpenAiChatModel>(QStringLiteral("OpenAI"), key, openAiRoot(environment) + QStringLiteral("/v1"), options);
    if (provider == QLatin1String("anthropic"))
        return std::make_shared<AnthropicChatModel>(key, anthropicRoot(environment), options);
    if (provider == QLatin1String("gemini"))
        return std::make_shared<GeminiChatModel>(key, geminiRoot(environment), options);
    if (provider == QLatin1String("grok"))
        return std::make_shared<OpenAiChatModel>(QStringLiteral("xAI"), key, xaiRoot(environment) + QStringLiteral("/v1"), options);
    // Whatever matched no branch above ends up here, which for the present catalogue means
    // "openRouter". A new provider needs its own branch, or its key would be sent to OpenRouter.
    // No "/v1" is added because openRouterApi already ends in "/api/v1".
    return std::make_shared<OpenAiChatModel>(QStringLiteral("OpenRouter"), key, openRouterApi(environment), options,
                                             platform::HttpHeaders{{"HTTP-Referer", environment.releaseSiteBaseUrl().toUtf8()},
                                                                   {"X-Title", "Vantorel"}});
}

} // namespace vantorel::common::ai
