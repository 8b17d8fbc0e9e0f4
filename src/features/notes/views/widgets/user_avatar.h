#pragma once

#include "features/users/models/user_profile_model.h"

class QLabel;
class QWidget;

namespace vantorel::notes {

// What a round avatar shows without a picture.
enum class AvatarFallback { personIcon, initial };

// A round avatar of `diameter` pixels: the picture at avatar_url when the
// profile has one (loaded without blocking), else a person glyph on white or
// the first letter of the user name in upper case ("?" for none).
QLabel* userAvatar(const users::UserProfileModel& profile, int diameter, AvatarFallback fallback, QWidget* parent);

} // namespace vantorel::notes
