#pragma once

#include <QString>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

// The id of the user signed in now; empty while nobody is.
QString signedInUserId(state::ProviderContainer& container);

} // namespace vantorel::calendar
