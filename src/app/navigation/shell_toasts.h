#pragma once

#include "core/state/value_providers.h"

namespace vantorel::calendar {
class NotificationService;
}

namespace vantorel::app {

// The toast service the navigation shell raises its toasts through: the
// window's single NotificationService unless set otherwise.
extern const state::StateProvider<calendar::NotificationService*> shellToastServiceProvider;

} // namespace vantorel::app
