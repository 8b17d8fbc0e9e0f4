/*
 * Switches between three stacked views, a loading indicator, an error text and the settings page,
 * according to the signed-in user and the state of that user's profile. A change of account throws
 * the page and its profile watch away, and the next profile value builds it again; further values
 * refresh only the name, email and avatar. The notification notice follows a path of its own, read
 * afresh at construction, on showing and on style changes. Opening the list of posts and deleting
 * the account run as detached coroutines.
 */
#include "features/settings/views/setting_screen.h"

#include "common/services/navigator.h"
#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "common/widgets/user_avatar.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/settings/service/google_calendar_service.h"
#include "features/settings/views/donation_settings_widget.h"
#include "features/settings/views/google_connection_section.h"
#include "features/settings/views/message_lock_section.h"
#include "features/settings/views/my_posts_screen.h"
#include "features/settings/views/settings_cards.h"
#include "features/settings/views/settings_dialogs.h"
#include "features/users/repositories/user_repository.h"
#include "features/users/view_models/user_view_model.h"
#include "features/users/views/user_profile_screen.h"
#include "platform/system_settings/system_settings.h"
#include "router/route_paths.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::settings {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {
constexpr int avatarDiameter = 80;

// The owner is checked only once, before `work` starts. Work that suspends has to watch over the
// owner itself from then on, as deleteUser() does with its own QPointer.
template <typename F>
void runLater(QWidget* owner, F work, const char* what)
{
    async::runDetached([self = QPointer(owner), work = std::move(work)]() -> QCoro::Task<> {
        if (self)
            co_await work();
    }, what);
}
} // namespace

SettingScreen::SettingScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), systemSettingsOpener(&platform::openNotificationSettings), container_(container)
{
    setObjectName(QStringLiteral("SettingScreen"));
    stack_ = new QStackedLayout(this);
    loading_ = new QWidget(this);
    (new QVBoxLayout(loading_))->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, loading_), 0, Qt::AlignCenter);
    // The first widget added to a stacked layout becomes the current one, so the page opens with
    // the loading indicator.
    stack_->addWidget(loading_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("settingsError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    stack_->addWidget(error_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settingsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    stack_->addWidget(scroll_);

    container_.watch(common::signedInUserIdProvider, this, [this](const QString&) { followUser(); });
    // Picks up a user who is already signed in; the watch above is for later changes.
    followUser();
    checkNotificationPermission();
    // After the first frame: once more, as the toast service may have answered meanwhile.
    QTimer::singleShot(0, this, [this] { checkNotificationPermission(); });
}

// Brings the page in line with the signed-in id. The order matters: the old watch and content go
// first, then the new watch starts, and the state is shown last.
void SettingScreen::followUser()
{
    const QString id = container_.read(common::signedInUserIdProvider);
    // Nothing to do when this user is already being watched, or when nobody is signed in and
    // nobody was before. On the first call with a user, the ids differ and the rest runs.
    if (id == userId_ && (profileWatch_ || id.isEmpty()))
        return;
    userId_ = id;
    delete profileWatch_;
    profileWatch_ = nullptr;
    // Another account: its sections are built afresh.
    delete scroll_->takeWidget();
    // These widgets were deleted with the content, so their pointers must be cleared. A null
    // content_ makes showProfileState() build again, and a null notificationSection_ keeps
    // showNotificationState() from writing to a deleted label.
    content_ = nullptr;
    avatar_ = userName_ = email_ = notificationText_ = nullptr;
    notificationSection_ = nullptr;
    messageLock_ = nullptr;
    google_ = nullptr;
    donation_ = nullptr;
    if (!id.isEmpty()) {
        // The watch belongs to an object of its own rather than to the page, so it can be dropped
        // with that object when the account changes.
        profileWatch_ = new QObject(this);
        container_.watch(users::usersProvider(id), profileWatch_, [this](const auto&) { showProfileState(); });
    }
    showProfileState();
}

void SettingScreen::showProfileState()
{
    // Signed out: the indicator shows, not an error.
    if (userId_.isEmpty()) {
        stack_->setCurrentWidget(loading_);
        return;
    }
    const state::AsyncValue<users::UserProfileModel> value = container_.read(users::usersProvider(userId_));
    const users::UserProfileModel* profile = value.valueOrNull();
    // A failed write keeps the profile it restored: the page stays, its section tells the failure.
    if (!profile && value.hasError()) {
        error_->setText(value.error()->message());
        stack_->setCurrentWidget(error_);
        return;
    }
    // Neither value nor error yet. Content built earlier for this user is kept behind the
    // indicator.
    if (!profile) {
        stack_->setCurrentWidget(loading_);
        return;
    }
    // Once per account; followUser() clears the pointer.
    if (!content_)
        buildContent();
    userName_->setText(profile->userName);
    email_->setText(profile->email);
    const std::optional<QString> picture = common::avatarPicture(profile->avatarUrl);
    // The avatar is replaced only when its picture differs from the one shown, so a new name alone
    // leaves it untouched. Having no picture is compared as an empty string.
    if (!avatar_ || shownAvatar_ != picture.value_or(QString())) {
        QLabel* next = common::personAvatar(avatarDiameter, picture, avatar_ ? avatar_->parentWidget() : content_);
        next->setProperty("hasPicture", picture.has_value());
        if (avatar_) {
            // The new label takes the old one's place in the card's layout; only after that may
            // the old one be deleted.
            avatar_->parentWidget()->layout()->replaceWidget(avatar_, next);
            delete avatar_;
        }
        avatar_ = next;
        shownAvatar_ = picture.value_or(QString());
    }
    stack_->setCurrentWidget(scroll_);
}

// Leaves the name and email empty: showProfileState() fills them right after buildContent()
// returns.
QWidget* SettingScreen::profileCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("profileCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#profileCard { background: %1; border-radius: 8px; border: 1px solid %2; }")
                            .arg(colors::page.name(), colors::grey300.name()));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 16, 16, 16);
    line->setSpacing(16);
    avatar_ = common::personAvatar(avatarDiameter, std::nullopt, card);
    avatar_->setProperty("hasPicture", false);
    // Matches the avatar without picture made above. A value left from the account before could
    // equal the new picture and keep it from being shown.
    shownAvatar_.clear();
    line->addWidget(avatar_);
    auto* texts = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    userName_ = new QLabel(card);
    userName_->setObjectName(QStringLiteral("settingsUserName"));
    userName_->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    top->addWidget(userName_);
    auto* edit = new QPushButton(QStringLiteral("프로필 수정"), card);
    edit->setObjectName(QStringLiteral("editProfile"));
    connect(edit, &QPushButton::clicked, this, [this] { editProfilePressed(); });
    top->addWidget(edit);
    top->addStretch(1);
    texts->addLayout(top);
    email_ = new QLabel(card);
    email_->setObjectName(QStringLiteral("settingsEmail"));
    email_->setStyleSheet(QStringLiteral("font-size: 16px;"));
    texts->addWidget(email_);
    line->addLayout(texts, 1);
    return card;
}

// Needs a signed-in user: userId_ is handed to the message lock and donation sections when they
// are made, which is why another account gets new content instead of an update.
void SettingScreen::buildContent()
{
    content_ = new QWidget(scroll_);
    content_->setObjectName(QStringLiteral("settingsContent"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addWidget(profileCard(content_));

    // Captures by reference, as does `section` below, so both are for use within this method only
    // and must not be stored in a connection.
    const auto row = [&](icons::Glyph icon, const QString& title, const QString& name) {
        auto* r = new SettingsRow(icon, title, content_);
        r->setObjectName(name);
        column->addWidget(r);
        return r;
    };
    const auto section = [&](icons::Glyph icon, const QString& title, const QString& name, QWidget* body) {
        auto* s = new ExpandableSection(icon, title, {}, content_);
        s->setObjectName(name);
        if (body) {
            // The bodies are created without a parent; from here on the section owns them.
            body->setParent(s);
            s->body()->addWidget(body);
        }
        column->addWidget(s);
        return s;
    };

    connect(row(icons::material::editNote, QStringLiteral("내가 쓴 글 목록"), QStringLiteral("myPostsRow")),
            &SettingsRow::clicked, this, [this] {
                // The press only starts the coroutine; the click handler does not wait for the
                // page to be closed.
                runLater(this, [this] { return navigateToMyPosts(); }, "my posts");
            });

    messageLock_ = new MessageLockSection(container_, userId_);
    section(icons::material::lock, QStringLiteral("메시지 보안설정"), QStringLiteral("messageLockCard"), messageLock_);

    auto* notice = new QWidget;
    auto* noticeLine = new QHBoxLayout(notice);
    noticeLine->setContentsMargins(0, 0, 0, 0);
    notificationText_ = new QLabel(notice);
    notificationText_->setObjectName(QStringLiteral("notificationText"));
    notificationText_->setWordWrap(true);
    noticeLine->addWidget(notificationText_, 1);
    auto* open = new QToolButton(notice);
    open->setObjectName(QStringLiteral("openSystemSettings"));
    open->setIcon(icons::icon(icons::material::openInNew, colors::grey700));
    open->setIconSize(QSize(18, 18));
    open->setAutoRaise(true);
    connect(open, &QToolButton::clicked, this, [this] { openSystemSettings(); });
    noticeLine->addWidget(open);
    // Kept because its subtitle changes with the permission, unlike those of the other sections.
    notificationSection_ =
        section(icons::material::notifications, QStringLiteral("알림 설정"), QStringLiteral("notificationCard"), notice);

    google_ = new GoogleConnectionSection(container_);
    section(icons::material::link, QStringLiteral("내 연결"), QStringLiteral("connectionCard"), google_);

    donation_ = new DonationSettingsWidget(container_, userId_);
    section(icons::material::favorite, QStringLiteral("후원 설정"), QStringLiteral("donationCard"), donation_);

    // "공지사항" has no page yet: a press does nothing.
    row(icons::material::info, QStringLiteral("공지사항"), QStringLiteral("noticeRow"));
    connect(row(icons::material::helpOutline, QStringLiteral("고객센터"), QStringLiteral("supportRow")),
            &SettingsRow::clicked, this, [this] { showCustomerSupportEmailDialog(); });
    connect(row(icons::material::description, QStringLiteral("라이선스"), QStringLiteral("licenseRow")),
            &SettingsRow::clicked, this, [this] { showLicensePage(); });
    connect(row(icons::material::personOff, QStringLiteral("계정 삭제하기"), QStringLiteral("deleteAccountRow")),
            &SettingsRow::clicked, this, [this] { runLater(this, [this] { return deleteUser(); }, "account deletion"); });
    column->addStretch(1);
    // The scroll area now owns the content; followUser() gets it back with takeWidget() in order
    // to delete it.
    scroll_->setWidget(content_);
    // The permission may have been read before these widgets existed; the stored answer is written
    // into them now.
    showNotificationState();
}

void SettingScreen::editProfilePressed() { users::UserProfileScreen::openDialog(container_, window()); }

QCoro::Task<> SettingScreen::navigateToMyPosts()
{
    // Without a navigator around the page the press has no effect.
    if (common::Navigator* router = common::Navigator::of(this))
        co_await router->push(new MyPostsScreen(container_));
}

void SettingScreen::checkNotificationPermission()
{
    // If no check has been set, the permission counts as missing.
    hasNotificationPermission_ = notificationPermission && notificationPermission();
    showNotificationState();
}

// Writes the stored answer only. Without content it does nothing, and buildContent() calls it
// again later.
void SettingScreen::showNotificationState()
{
    if (!notificationSection_)
        return;
    notificationSection_->setSubtitle(hasNotificationPermission_ ? QStringLiteral("활성화됨") : QStringLiteral("권한 필요"));
    notificationText_->setText(hasNotificationPermission_
                                   ? QStringLiteral("알림을 받을 수 있습니다.")
                                   : QStringLiteral("알림을 받으려면 시스템 설정에서 알림을 허용해주세요."));
}

void SettingScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::FontChange)
        checkNotificationPermission();
}

void SettingScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A page shown again reads the permission anew, so a change made meanwhile in the system
    // settings appears then.
    checkNotificationPermission();
}

void SettingScreen::openSystemSettings()
{
    // The message of success is reached only if the opener returns without throwing. A
    // std::exception ends in the red snack bar with its text.
    try {
        if (!systemSettingsOpener)
            throw Error(QStringLiteral("no system settings on this system"));
        systemSettingsOpener();
        common::showSnackBar(this, QStringLiteral("시스템 설정을 열었습니다. 앱을 찾아서 알림을 활성화해주세요."));
    } catch (const std::exception& e) {
        common::showSnackBar(this, QStringLiteral("시스템 설정을 열 수 없습니다: ") + QString::fromUtf8(e.what()),
                             common::SnackBarColor::red);
    }
}

void SettingScreen::showCustomerSupportEmailDialog() { showCustomerSupportDialog(this); }

void SettingScreen::showLicensePage() { showLicenseDialog(this); }

// Asks first, then deletes the account, signs out of Google, signs out of the app and goes to the
// login page, in that order. If the deletion throws, none of the later steps run and the user
// stays signed in.
QCoro::Task<> SettingScreen::deleteUser()
{
    QPointer<SettingScreen> self(this);
    auto* dialog = new common::AppDialog(this, QStringLiteral("계정 삭제"));
    dialog->setObjectName(QStringLiteral("deleteAccountDialog"));
    dialog->setCardColor(common::palette::settingsSupportDialog);
    dialog->titleLabel()->setStyleSheet(QStringLiteral("color: white;"));
    dialog->setText(QStringLiteral("정말로 계정을 삭제하시겠습니까? 이 작업은 되돌릴 수 없습니다."))
        ->setStyleSheet(QStringLiteral("color: white;"));
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("deleteAccountCancel"), common::AppDialog::Reject);
    dialog->addButton(QStringLiteral("삭제"), QStringLiteral("deleteAccountConfirm"), common::AppDialog::Accept);
    const int answer = co_await common::dialogAnswer(dialog);
    // The page can be destroyed while the dialog is open, so `self` is checked before container_
    // is used. Any answer but the confirming button ends here.
    if (!self || answer != QDialog::Accepted)
        co_return;
    // Read after the answer, so it is the user signed in at that moment, not when the dialog
    // opened.
    const QString userId = container_.read(common::signedInUserIdProvider);
    if (userId.isEmpty())
        co_return;
    try {
        co_await container_.read(users::userRepo)->deleteUser(userId);
        // The account is gone: its Google tokens must not outlive it on this computer.
        try {
            // Has a try of its own: a failure here is only logged and must not stop the sign-out
            // from the app below, since the account no longer exists.
            co_await container_.read(googleCalendarServiceProvider)->signOut();
        } catch (const std::exception& e) {
            vlog::warn("Google sign-out after account deletion failed: ", e.what());
        }
        co_await container_.read(authentication::autRepo)->signOut();
        // The page may have been destroyed during the steps above; then there is nothing to
        // navigate from.
        if (self)
            if (common::Navigator* router = common::Navigator::of(self))
                router->go(router::paths::login);
    } catch (...) {
        // Reached when the deletion or the sign-out from the app throws. The message needs the
        // page as its parent, so it is left out if the page is gone.
        if (self)
            common::showSnackBar(self, QStringLiteral("계정 삭제 중 오류가 발생했습니다: ") + errorText(std::current_exception()),
                                 common::SnackBarColor::red);
    }
}

} // namespace vantorel::settings
