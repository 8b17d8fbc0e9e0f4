#include "app/navigation/bottom_user_avatar.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/network_image.h"
#include "common/widgets/user_avatar.h"
#include "core/state/provider_container.h"
#include "features/users/view_models/user_view_model.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vantorel::app {

namespace {

constexpr int avatarSize = 36;
constexpr int avatarIconSize = 22;
constexpr int labelWidth = 64;

void paintCircle(QLabel* picture, const QColor& fill)
{
    common::styleAvatar(picture, avatarSize, {.fill = fill, .textPixelSize = 15});
}

} // namespace

QString avatarDisplayName(const QString& userName, const std::optional<QString>& email)
{
    if (!userName.isEmpty())
        return userName;
    if (email)
        return *email;
    return QStringLiteral("User");
}

BottomUserAvatar::BottomUserAvatar(state::ProviderContainer& container, std::function<void(QRect)> onOpenMenu,
                                   QWidget* parent)
    : QWidget(parent), container_(container), onOpenMenu_(std::move(onOpenMenu)), picture_(new QLabel(this)),
      name_(new QLabel(this)), progress_(new QProgressBar(this))
{
    setObjectName(QStringLiteral("userAvatar"));
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(70);
    setMinimumHeight(64);
    picture_->setObjectName(QStringLiteral("avatarPicture"));
    picture_->setFixedSize(avatarSize, avatarSize);
    picture_->setAlignment(Qt::AlignCenter);
    name_->setObjectName(QStringLiteral("avatarName"));
    name_->setAlignment(Qt::AlignCenter);
    name_->setFixedWidth(labelWidth);
    name_->setStyleSheet(QStringLiteral("color: white; font-size: 11px;"));
    progress_->setObjectName(QStringLiteral("avatarProgress"));
    progress_->setRange(0, 0);
    progress_->setFixedSize(labelWidth, 2);
    progress_->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 8);
    layout->setSpacing(4);
    layout->addWidget(picture_, 0, Qt::AlignHCenter);
    layout->addWidget(name_, 0, Qt::AlignHCenter);
    layout->addWidget(progress_, 0, Qt::AlignHCenter);
    setUser(std::nullopt, std::nullopt);
}

void BottomUserAvatar::setUser(const std::optional<QString>& userId, const std::optional<QString>& email)
{
    if (userId == userId_ && email == email_ && (watch_ || !userId))
        return;
    userId_ = userId;
    email_ = email;
    delete watch_;
    if (!userId) {
        picture_->hide();
        name_->hide();
        progress_->hide();
        return;
    }
    watch_ = new QObject(this);
    const auto show = [this](const state::AsyncValue<users::UserProfileModel>& value) {
        if (value.hasValue() && !value.isLoading() && !value.hasError())
            showProfile(value.value());
        else if (value.hasError())
            showFailed();
        else
            showLoading();
    };
    show(container_.watch(users::usersProvider(*userId), watch_, show));
}

QString BottomUserAvatar::initial() const
{
    return picture_->text();
}

QString BottomUserAvatar::label() const
{
    return name_->isHidden() ? QString() : name_->toolTip();
}

void BottomUserAvatar::showProfile(const users::UserProfileModel& profile)
{
    const QString display = avatarDisplayName(profile.userName, email_);
    picture_->show();
    progress_->hide();
    name_->show();
    name_->setToolTip(display);
    name_->setText(name_->fontMetrics().elidedText(display, Qt::ElideRight, labelWidth));
    if (const std::optional<QString> url = common::avatarPicture(profile.avatarUrl, profile.hasAvatar)) {
        loadPicture(*url);
        return;
    }
    pictureUrl_.clear();
    picture_->setPixmap({});
    picture_->setText(common::avatarInitial(display));
    paintCircle(picture_, common::palette::accountAvatar);
}

void BottomUserAvatar::showLoading()
{
    picture_->show();
    picture_->setText({});
    picture_->setPixmap(common::icons::pixmap(common::icons::material::person, avatarIconSize, Qt::white, devicePixelRatioF()));
    paintCircle(picture_, common::themecolors::grey);
    name_->hide();
    progress_->show();
}

void BottomUserAvatar::showFailed()
{
    picture_->show();
    picture_->setText({});
    picture_->setPixmap(common::icons::pixmap(common::icons::material::personOff, avatarIconSize, Qt::white, devicePixelRatioF()));
    paintCircle(picture_, common::themecolors::grey);
    progress_->hide();
    name_->show();
    name_->setToolTip(QStringLiteral("User"));
    name_->setText(QStringLiteral("User"));
}

void BottomUserAvatar::loadPicture(const QString& url)
{
    if (url == pictureUrl_)
        return;
    pictureUrl_ = url;
    picture_->setText({});
    paintCircle(picture_, common::themecolors::grey);
    common::loadNetworkImage(picture_, url, avatarSize);
}

void BottomUserAvatar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The menu opens beside the avatar, a little to the right and above it.
    const QPoint anchor = mapToGlobal(QPoint(20, -100));
    if (onOpenMenu_)
        onOpenMenu_(QRect(anchor, size()));
}

} // namespace vantorel::app
