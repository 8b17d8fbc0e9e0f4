/*
 * Provides the two forms of a user's avatar: a disc drawn at once from the name, and a picture
 * fetched later through a callback.
 */
#include "features/calendar/views/widgets/avatar_pixmaps.h"

#include "common/widgets/network_image.h"
#include "common/widgets/user_avatar.h"

#include <QFont>
#include <QPainter>

namespace vantorel::calendar {

QPixmap initialAvatar(const QString& name, int diameter, const QColor& background)
{
    QPixmap disc(diameter, diameter);
    // A new pixmap has undefined content, so the corners outside the circle must be cleared before
    // painting.
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawEllipse(0, 0, diameter, diameter);
    if (!name.isEmpty()) {
        QFont font = painter.font();
        // Two fifths of the diameter, but at least 8 pixels: 40 gives 16, while 16 would give 6
        // and is raised to 8.
        font.setPixelSize(std::max(8, diameter * 2 / 5));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, diameter, diameter), Qt::AlignCenter, name.left(1));
    }
    return disc;
}

bool hasAvatarPicture(const users::UserProfileModel& profile)
{
    return common::avatarPicture(profile.avatarUrl, profile.hasAvatar).has_value();
}

void loadAvatar(QObject* receiver, const users::UserProfileModel& profile, int diameter,
                std::function<void(const QPixmap&)> done)
{
    // The check also covers the dereference of the optional address.
    if (hasAvatarPicture(profile))
        common::fetchNetworkImage(receiver, *profile.avatarUrl, diameter, std::move(done));
}

} // namespace vantorel::calendar
