#pragma once

#include "features/users/models/user_profile_model.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <functional>

class QObject;

namespace vantorel::calendar {

// A disc of `diameter` pixels in `background` with the name's first character
// in white; an empty name leaves the disc plain.
QPixmap initialAvatar(const QString& name, int diameter, const QColor& background);

// Whether the profile's avatar is a picture to load: has_avatar and an address.
bool hasAvatarPicture(const users::UserProfileModel& profile);

// Loads the profile's avatar picture without blocking and hands it, round, to
// `done` while `receiver` lives. Profiles without a picture never call it.
void loadAvatar(QObject* receiver, const users::UserProfileModel& profile, int diameter,
                std::function<void(const QPixmap&)> done);

} // namespace vantorel::calendar
