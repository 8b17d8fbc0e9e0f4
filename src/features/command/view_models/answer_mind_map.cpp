/*
 * Checks that a user is signed in and has a loaded profile, fetches the key for the chosen model
 * and hands the text to the mind-map service.
 */
#include "features/command/view_models/answer_mind_map.h"

#include "common/ai_services/llm_model_service.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "common/services/signed_in_user.h"
#include "core/error.h"
#include "core/state/provider_container.h"
#include "features/command/services/markmap_service.h"
#include "features/users/view_models/user_view_model.h"

namespace vantorel::command {

QCoro::Task<QString> answerMindMap(state::ProviderContainer& container, QString text, QString modelLabel)
{
    const auto auth = container.read(common::authStateProvider);
    const auto* user = auth.valueOrNull();
    // Two cases end here: the authentication state has no value at all, or it has one that holds
    // no user.
    if (!user || !user->has_value())
        throw Error(QStringLiteral("User not logged in"));
    if (!container.read(users::usersProvider((*user)->id)).hasValue())
        throw Error(QStringLiteral("User profile not loaded"));
    // Read before the first suspension, so the environment is the one in force when the request
    // was made.
    const common::Environment environment = container.read(common::environmentProvider);
    // A failure here passes to the caller, because it happens before the service's own fallback
    // can apply.
    const Secret key = co_await common::ai::LLMModelService::getApiKey(common::backendClient(container), modelLabel);
    co_return co_await features::command::MarkmapService::instance().processTextForMarkmapWithLLM(std::move(text), key, modelLabel,
                                                                                                  environment);
}

} // namespace vantorel::command
