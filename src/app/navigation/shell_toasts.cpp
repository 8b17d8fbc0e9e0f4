#include "app/navigation/shell_toasts.h"

#include "features/calendar/service/notification_service.h"

namespace vantorel::app {

const state::StateProvider<calendar::NotificationService*> shellToastServiceProvider(
    [](state::Ref&) { return &calendar::NotificationService::instance(); });

} // namespace vantorel::app
