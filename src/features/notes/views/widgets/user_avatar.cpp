/*
 * Builds a round label that first gets an icon or initial and then, if the profile has a usable
 * picture address, starts loading the picture into it.
 */
#include "features/notes/views/widgets/user_avatar.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/network_image.h"

#include <QLabel>

namespace vantorel::notes {

// The label belongs to parent; with a null parent the caller must delete it.
QLabel* userAvatar(const users::UserProfileModel& profile, int diameter, AvatarFallback fallback, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("userAvatar"));
    label->setFixedSize(diameter, diameter);
    label->setAlignment(Qt::AlignCenter);
    // Half the side turns the square into a circle: 32 gives 16.
    const QString radius = QString::number(diameter / 2);
    if (fallback == AvatarFallback::personIcon) {
        label->setStyleSheet(QStringLiteral("background: white; border-radius: %1px;").arg(radius));
        label->setPixmap(common::icons::pixmap(common::icons::material::person, diameter * 2 / 3,
                                               common::themecolors::grey600, label->devicePixelRatioF()));
    } else {
        label->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: %2px; font-weight: bold;")
                                 .arg(common::themecolors::blue.name(), radius));
        // Takes the first UTF-16 unit of the name, so "anna" shows "A".
        label->setText(profile.userName.isEmpty() ? QStringLiteral("?") : profile.userName.left(1).toUpper());
    }
    const QString url = profile.avatarUrl.value_or(QString());
    // The text "undefined" counts as no address, as does an empty one; the fallback then stays.
    if (profile.hasAvatar && !url.isEmpty() && url != QLatin1String("undefined"))
        common::loadNetworkImage(label, url, diameter);
    return label;
}

} // namespace vantorel::notes
