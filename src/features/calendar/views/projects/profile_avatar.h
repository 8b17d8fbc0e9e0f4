#pragma once

#include "features/users/models/user_profile_model.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

// A place for something built from a user's profile (read once per window
// through the profile provider): it holds `whileLoading` (may be null) until
// the profile is there, then the widget `build` gives. A profile that cannot
// be read keeps the loading form.
QWidget* profileSlot(state::ProviderContainer& container, const QString& userId, QWidget* whileLoading,
                     std::function<QWidget*(const users::UserProfileModel&)> build, QWidget* parent);

} // namespace vantorel::calendar
