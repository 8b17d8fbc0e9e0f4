/*
 * Gives back a slot widget at once and fills it when a user's profile becomes available. One
 * closure serves both the value at hand and later notifications from the provider. The first
 * usable profile replaces the placeholder; later values change nothing.
 */
#include "features/calendar/views/projects/profile_avatar.h"

#include "core/state/provider_container.h"
#include "features/users/view_models/user_providers.h"

#include <QHBoxLayout>
#include <QWidget>
#include <QPointer>

namespace vantorel::calendar {

QWidget* profileSlot(state::ProviderContainer& container, const QString& userId, QWidget* whileLoading,
                     std::function<QWidget*(const users::UserProfileModel&)> build, QWidget* parent)
{
    auto* slot = new QWidget(parent);
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    if (whileLoading)
        layout->addWidget(whileLoading);
    // The closure is copied when handed to the watch, so the flag is shared through a pointer for
    // every copy to see it.
    const auto fill = [slot, layout, build, done = std::make_shared<bool>(false)](
                          const state::AsyncValue<users::UserProfileModel>& value) {
        if (*done || value.hasError() || !value.valueOrNull())
            return;
        *done = true;
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* old = item->widget())
                old->deleteLater();
            delete item;
        }
        if (QWidget* built = build(*value.valueOrNull()))
            layout->addWidget(built);
    };
    fill(container.watch(users::userProfileProvider(userId), slot, fill));
    return slot;
}

} // namespace vantorel::calendar
