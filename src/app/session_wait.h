#pragma once

#include <QCoroTask>
#include <chrono>

namespace vantorel::backend {
class AuthClient;
}

namespace vantorel::app {

// A tasks window waits up to `limit` for the saved session to be restored,
// looking every 100 ms, and logs whom it found. It never fails: without a
// session the window starts signed out.
QCoro::Task<> waitForSupabaseSession(backend::AuthClient& auth,
                                     std::chrono::milliseconds limit = std::chrono::seconds(3));

} // namespace vantorel::app
