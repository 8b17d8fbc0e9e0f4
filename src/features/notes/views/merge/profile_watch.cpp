/*
 * Connects a widget to a user's profile and lays a profile out as an avatar beside a name and
 * e-mail. The two functions are independent: a caller typically builds the row inside the callback
 * it gives to watchProfile.
 */
#include "features/notes/views/merge/profile_watch.h"

#include "common/theme/app_theme.h"
#include "common/widgets/user_avatar.h"
#include "core/state/provider_container.h"
#include "features/users/view_models/user_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantorel::notes::merge {

// Calls apply once straight away with the value that watch returns, and hands the same callback to
// watch for later changes. Callers therefore need no first paint of their own, but apply must cope
// with loading and error values and with running before this function returns.
void watchProfile(state::ProviderContainer& container, const QString& userId, QWidget* owner,
                  std::function<void(const ProfileValue&)> apply)
{
    apply(container.watch(users::usersProvider(userId), owner, apply));
}

QWidget* profileRow(const users::UserProfileModel& profile, int avatarSize, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(common::personAvatar(avatarSize, common::avatarPicture(profile.avatarUrl, profile.hasAvatar), row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new QLabel(row);
    name->setObjectName(QStringLiteral("profileName"));
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    name->setText(profile.userName);
    name->setMinimumWidth(20);
    auto* email = new QLabel(row);
    email->setObjectName(QStringLiteral("profileEmail"));
    email->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(common::themecolors::grey600.name()));
    email->setText(profile.email);
    email->setMinimumWidth(20);
    texts->addWidget(name);
    texts->addWidget(email);
    // The stretch gives the texts all the width the avatar leaves.
    layout->addLayout(texts, 1);
    // Cut with an ellipsis as the row narrows.
    for (QLabel* label : {name, email})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return row;
}

} // namespace vantorel::notes::merge
