#include "features/calendar/views/projects/profile_avatar.h"

#include "common/widgets/network_image.h"
#include "core/state/provider_container.h"
#include "features/users/view_models/user_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace vantorel::calendar {

QLabel* roundAvatar(int diameter, const QColor& background, const QString& text, const QColor& textColor,
                    int textPixelSize, const std::optional<QString>& pictureUrl, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("avatar"));
    label->setFixedSize(diameter, diameter);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px; font-size: %4px;")
                             .arg(background.name(), textColor.name())
                             .arg(diameter / 2)
                             .arg(textPixelSize));
    if (pictureUrl)
        common::loadNetworkImage(label, *pictureUrl, diameter);
    else
        label->setText(text);
    return label;
}

std::optional<QString> avatarPicture(const std::optional<QString>& avatarUrl)
{
    if (!avatarUrl || avatarUrl->isEmpty() || *avatarUrl == QLatin1String("undefined"))
        return std::nullopt;
    return avatarUrl;
}

QString avatarInitial(const QString& userName)
{
    return userName.left(1).toUpper();
}

QWidget* profileSlot(state::ProviderContainer& container, const QString& userId, QWidget* whileLoading,
                     std::function<QWidget*(const users::UserProfileModel&)> build, QWidget* parent)
{
    auto* slot = new QWidget(parent);
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    if (whileLoading)
        layout->addWidget(whileLoading);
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
