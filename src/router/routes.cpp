/*
 * Ties each location of the main window to a factory for its page, and holds the hook that saves a
 * note before its page is left. appRoutes builds the table afresh on each call, but no page exists
 * until an entry's build function runs with the provider container. Two pages are given callbacks
 * as they are built, and only the notes entry has an exit hook.
 */
#include "router/routes.h"

#include "core/log.h"
#include "features/authentication/views/login_screen.h"
#include "features/authentication/views/reset_password_screen.h"
#include "features/authentication/views/sign_up_screen.h"
#include "features/automation/views/new_scenario_screen.h"
#include "features/board/views/boarding_screen.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/views/calendar_screen.h"
#include "features/command/views/command_screen.h"
#include "features/extension/views/extension_screen.h"
#include "features/notes/views/active_note_save_callback.h"
#include "features/notes/views/note_screen.h"
#include "features/notification/views/notification_center_screen.h"
#include "features/settings/views/setting_screen.h"
#include "router/app_router.h"
#include "router/route_paths.h"

namespace vantorel::router {

namespace {

// For screens whose constructor takes nothing: the container is accepted and ignored, so that the
// factory still fits RouteDefinition::build.
template <typename Screen>
std::function<QWidget*(state::ProviderContainer&)> plain()
{
    // Each call allocates a new page, and nothing here keeps or deletes it.
    return [](state::ProviderContainer&) -> QWidget* { return new Screen(); };
}

template <typename Screen>
std::function<QWidget*(state::ProviderContainer&)> withContainer()
{
    return [](state::ProviderContainer& container) -> QWidget* { return new Screen(container); };
}

} // namespace

QList<RouteDefinition> appRoutes()
{
    // The fields are path, insideShell, build and onExit. An empty last field leaves onExit an
    // empty std::function, which has to be tested before it is called.
    return {
        {paths::login, false, withContainer<authentication::LoginScreen>(), {}},
        {paths::resetPassword, false, withContainer<authentication::ResetPasswordScreen>(), {}},
        {paths::signUp, false, withContainer<authentication::SignUpScreen>(), {}},
        {paths::command, true, withContainer<command::CommandScreen>(), {}},
        {paths::automation, true, withContainer<automation::NewScenarioScreen>(), {}},
        {paths::calendar, true, withContainer<calendar::CalendarScreen>(), {}},
        {paths::board, true, withContainer<board::BoardingScreen>(), {}},
        {paths::notes, true,
         [](state::ProviderContainer& container) -> QWidget* { return new notes::NoteScreen(container); },
         saveNoteBeforeLeaving},
        {paths::extension, true, plain<extension::ExtensionScreen>(), {}},
        {paths::notifications, true,
         [](state::ProviderContainer& container) -> QWidget* {
             auto* screen = new notification::NotificationCenterScreen(container);
             // The navigator is looked up when a location is opened, not while the page is being
             // built; if none is found, the call does nothing.
             screen->openLocation = [screen](const QString& location) {
                 if (common::Navigator* router = common::Navigator::of(screen))
                     router->go(location);
             };
             return screen;
         },
         {}},
        {paths::settings, true,
         [](state::ProviderContainer& container) -> QWidget* {
             auto* screen = new settings::SettingScreen(container);
             // Asks the notification service at each call, so a permission granted later is seen
             // without rebuilding the page.
             screen->notificationPermission = [] { return calendar::NotificationService::instance().isPermissionGranted(); };
             return screen;
         },
         {}},
    };
}

QCoro::Task<> saveNoteBeforeLeaving()
{
    // A copy: the screen may withdraw its callback while the save runs.
    const notes::NoteSaveCallback callback = notes::activeNoteSaveCallback;
    // No callback is published, so there is nothing to save and the exit goes on at once.
    if (!callback)
        co_return;
    try {
        co_await callback();
        vlog::info("Successfully saved note before route exit");
    } catch (const std::exception& e) {
        // A std::exception from the save stops here, so whoever awaits this task sees it complete
        // normally and can leave the page.
        vlog::warn("Error saving note on route exit: ", e.what());
    }
}

} // namespace vantorel::router
