#pragma once

#include <QCoroTask>
#include <QString>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::authentication {

// Marks the account online once its profile has loaded (an instance still
// loading its first profile would write nothing). A failed write is logged,
// never thrown: signing in goes on without it.
QCoro::Task<> markOnline(state::ProviderContainer& container, QString userId);

} // namespace vantorel::authentication
