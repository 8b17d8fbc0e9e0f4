#pragma once

#include "features/users/models/user_profile_model.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

// A round avatar of `diameter` pixels on `background`: the picture at
// `pictureUrl` when one is given (loaded without blocking), else `text`.
QLabel* roundAvatar(int diameter, const QColor& background, const QString& text, const QColor& textColor,
                    int textPixelSize, const std::optional<QString>& pictureUrl, QWidget* parent);

// The picture of an avatar_url: set and not "undefined".
std::optional<QString> avatarPicture(const std::optional<QString>& avatarUrl);
// The first character of a user name, upper-cased; empty for an empty name.
QString avatarInitial(const QString& userName);

// A place for something built from a user's profile (read once per window
// through the profile provider): it holds `whileLoading` (may be null) until
// the profile is there, then the widget `build` gives. A profile that cannot
// be read keeps the loading form.
QWidget* profileSlot(state::ProviderContainer& container, const QString& userId, QWidget* whileLoading,
                     std::function<QWidget*(const users::UserProfileModel&)> build, QWidget* parent);

} // namespace vantorel::calendar
