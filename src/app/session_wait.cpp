#include "app/session_wait.h"

#include "backend/auth/auth_client.h"
#include "core/log.h"

#include <QCoroTimer>
#include <QDeadlineTimer>

namespace vantorel::app {

QCoro::Task<> waitForSupabaseSession(backend::AuthClient& auth, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!auth.currentSession()) {
        if (deadline.hasExpired()) {
            vlog::warn("Warning: Supabase session not restored in sub-window");
            break;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    const std::optional<backend::User> user = auth.currentUser();
    if (user)
        vlog::info("Sub-window: Supabase session restored for user ", user->email.value_or(QString()));
    else
        vlog::info("Sub-window: No authenticated user found");
}

} // namespace vantorel::app
