/*
 * Makes a mind map from one answer in a coroutine: it checks the user and profile, fetches the
 * chosen model's key, has the answer turned into Markdown and shows that in the panel or a dialog.
 * The state's generating flag is raised before the first check and lowered on success and failure
 * alike, provided the state still exists. State and window can both go away during a wait, so they
 * are held as guarded pointers.
 */
#include "features/command/views/command_screen/message_mind_map.h"

#include "common/ai_services/llm_model_service.h"
#include "common/mind_map/markmap_dialog.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "common/services/signed_in_user.h"
#include "common/services/snack_bar_host.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/services/markmap_service.h"
#include "features/command/view_models/command_screen_state.h"
#include "features/users/view_models/user_view_model.h"

#include <QPointer>
#include <QWidget>
#include <chrono>

namespace vantorel::command {

namespace {

void tell(QWidget* context, const QString& message, int milliseconds, common::SnackBarColor color)
{
    if (common::SnackBarHost* host = common::findSnackBarHost(context))
        host->showSnackBar(message, std::chrono::milliseconds(milliseconds), color);
}

} // namespace

// `answer` is taken by value so that the coroutine owns its text across the waits.
QCoro::Task<> showAnswerMindMap(QWidget* context, CommandScreenState& state, QString answer)
{
    const QPointer<CommandScreenState> screen(&state);
    const QPointer<QWidget> window(context ? context->window() : nullptr);
    state.setGeneratingMindMap(true);
    try {
        const auto auth = state.container().read(common::authStateProvider);
        const auto* user = auth.valueOrNull();
        if (!user || !user->has_value())
            throw Error(QStringLiteral("User not logged in"));
        if (!state.container().read(users::usersProvider((*user)->id)).hasValue())
            throw Error(QStringLiteral("User profile not loaded"));
        // Model, environment and backend client are read before the first wait; the state is not
        // touched again until `screen` has been checked.
        const QString label = state.selectedModel();
        const common::Environment environment = state.container().read(common::environmentProvider);
        const Secret key = co_await common::ai::LLMModelService::getApiKey(common::backendClient(state.container()), label);
        const QString markdown =
            co_await features::command::MarkmapService::instance().processTextForMarkmapWithLLM(answer, key, label, environment);
        if (!screen)
            co_return;
        // Lowered before anything is shown, because the dialog's wait lasts until it is closed.
        screen->setGeneratingMindMap(false);
        // A vanished window counts as width 0, which is below the panel's minimum, and the second
        // branch then shows nothing.
        const int width = window ? window->width() : 0;
        if (width >= CommandScreenState::wideLayoutMinWidth) {
            co_await screen->showMindMap(markdown);
            if (window)
                tell(window, QStringLiteral("🧠 마인드맵이 표시됩니다!"), 3000, common::SnackBarColor::green);
        } else if (window) {
            co_await common::MarkmapDialog::show(window, markdown);
        }
    } catch (...) {
        const QString error = errorText(std::current_exception());
        vlog::warn("마인드맵 생성 오류: ", error);
        if (window)
            tell(window, QStringLiteral("마인드맵 생성 오류: ") + error, 4000, common::SnackBarColor::red);
    }
    // Reached after a failure too, where the flag is still set; after a success it is set to false
    // again.
    if (screen)
        screen->setGeneratingMindMap(false);
}

} // namespace vantorel::command
