/*
 * Builds the profile form and carries its values to the account's view model. The sign-in state
 * selects the account; a watch on that account's profile then drives showProfileState, which picks
 * one of three stacked pages: waiting, error text or form. Saving uploads a picked image first,
 * writes the fields with the resulting address, reads the profile again and closes the dialog.
 * Picking and saving run as detached coroutines, so the screen may be gone when they resume, and a
 * QPointer is checked before members are touched again.
 */
#include "features/users/views/user_profile_screen.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/network_image.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/users/repositories/user_repository.h"
#include "features/users/view_models/user_view_model.h"
#include "platform/file_dialogs/file_dialogs.h"

#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace vantorel::users {

namespace {

// Half the side of the avatar box: 80 gives a 160-pixel square, and the same 80 as corner radius
// rounds it into a circle.
constexpr int avatarRadius = 80;
constexpr int profileDialogRadius = 15;
constexpr int profileDialogMinimumWidth = 320;
// Stands for "no avatar" inside avatarUrl: onPressed writes it when there is neither an upload nor
// a stored address, and showAvatar treats it like an empty one.
const QString noAvatar = QStringLiteral("undefined");

// Appends the caption and then the field, so the order of calls is the order on the form. The
// layout gets both, while `parent` owns them.
QLineEdit* labelledField(QVBoxLayout* layout, QWidget* parent, const QString& objectName, const QString& label,
                         const QString& hint)
{
    auto* caption = new QLabel(label, parent);
    layout->addWidget(caption);
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    layout->addWidget(field);
    return field;
}

} // namespace

UserProfileScreen::UserProfileScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), imagePicker_(pickWithFileDialog), stack_(new QStackedLayout(this)),
      waiting_(new QWidget(this)), message_(new QLabel(this)), form_(new QWidget(this))
{
    setObjectName(QStringLiteral("UserProfileScreen"));

    auto* waitingLayout = new QVBoxLayout(waiting_);
    waitingLayout->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, waiting_), 0, Qt::AlignCenter);
    message_->setObjectName(QStringLiteral("profileError"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);

    auto* layout = new QVBoxLayout(form_);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(QStringLiteral("프로필 편집"), form_);
    title->setObjectName(QStringLiteral("profileTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addSpacing(16);

    auto* avatarBox = new QWidget(form_);
    avatarBox->setFixedSize(2 * avatarRadius, 2 * avatarRadius);
    avatar_ = new QLabel(avatarBox);
    avatar_->setObjectName(QStringLiteral("profileAvatar"));
    avatar_->setGeometry(0, 0, 2 * avatarRadius, 2 * avatarRadius);
    avatar_->setAlignment(Qt::AlignCenter);
    avatar_->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                               .arg(common::palette::avatarGround.name())
                               .arg(avatarRadius));
    auto* add = new QPushButton(avatarBox);
    add->setObjectName(QStringLiteral("pickImageButton"));
    add->setFixedSize(40, 40);
    add->setIcon(common::icons::icon(common::icons::material::add, Qt::white));
    add->setIconSize(QSize(24, 24));
    add->setCursor(Qt::PointingHandCursor);
    add->setAutoDefault(false); // Enter in a field saves; it does not open the picker
    // Bottom right corner of the box: 160 - 40 puts the button's top left at (120, 120).
    add->move(2 * avatarRadius - 40, 2 * avatarRadius - 40);
    add->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 20px; padding: 0; }")
                           .arg(common::palette::authAccent.name()));
    // A click cannot await a coroutine, so the pick is detached. The lambda holds a QPointer
    // instead of `this` because the screen may be destroyed before the body runs.
    connect(add, &QPushButton::clicked, this, [this] {
        async::runDetached([self = QPointer<UserProfileScreen>(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->pickImage();
        }, "image pick");
    });
    layout->addWidget(avatarBox, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    email_ = new QLineEdit(form_);
    email_->setObjectName(QStringLiteral("emailField"));
    email_->setReadOnly(true);
    email_->setEnabled(false);
    layout->addWidget(email_);
    nickname_ = labelledField(layout, form_, QStringLiteral("nicknameField"), QStringLiteral("닉네임"),
                              QStringLiteral("닉네임을 입력하세요"));
    realName_ = labelledField(layout, form_, QStringLiteral("realNameField"), QStringLiteral("이름"),
                              QStringLiteral("실제 이름을 적으세요"));
    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("취소"), form_);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    save_ = new QPushButton(QStringLiteral("저장"), form_);
    save_->setObjectName(QStringLiteral("saveButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &UserProfileScreen::closeDialog);
    connect(save_, &QPushButton::clicked, this, [this] {
        async::runDetached([self = QPointer<UserProfileScreen>(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->onPressed();
        }, "profile save");
    });

    // The first widget added to a QStackedLayout becomes the current one, so the waiting page
    // shows until showProfileState chooses another.
    stack_->addWidget(waiting_);
    stack_->addWidget(message_);
    stack_->addWidget(form_);

    // Follows the signed-in account. It runs once below with the current value and again on
    // changes, and it can reach showProfileState at once, so it has to come after the pages and
    // fields are built.
    const auto signIn = [this](const state::AsyncValue<std::optional<backend::User>>& value) {
        // An error counts as signed out even if it kept a user; so does a state without a value,
        // such as the first loading.
        const std::optional<backend::User> user =
            value.hasValue() && !value.hasError() ? *value.valueOrNull() : std::optional<backend::User>();
        const std::optional<QString> id = user ? std::optional<QString>(user->id) : std::nullopt;
        // The address appears as placeholder text in the disabled field. It is set before the
        // early return, so a changed address of the same account still gets through.
        if (user)
            email_->setPlaceholderText(user->email.value_or(QString()));
        // Nothing to do when the same account is already watched, or when nobody was signed in
        // before and nobody is now. Without this, each auth update would drop profile_ and start a
        // new watch.
        if (id == userId_ && (watch_ || !id))
            return;
        userId_ = id;
        // The profile watch hangs on an object of its own, so it can be replaced per account while
        // the auth watch, tied to the screen, stays. profile_ is cleared with it so that onPressed
        // cannot write the former account's values under the new id.
        delete watch_;
        watch_ = nullptr;
        profile_.reset();
        if (id) {
            watch_ = new QObject(this);
            container_.watch(usersProvider(*id), watch_, [this](const auto&) { showProfileState(); });
        }
        showProfileState();
    };
    signIn(container_.watch(common::authStateProvider, this, signIn));
}

QDialog* UserProfileScreen::openDialog(state::ProviderContainer& container, QWidget* window)
{
    auto* dialog = new common::AppDialog(window);
    dialog->setObjectName(QStringLiteral("profileDialog"));
    dialog->setCornerRadius(profileDialogRadius);
    dialog->setPadding(0);
    dialog->setBody(new UserProfileScreen(container));
    // The button is looked up by name among the dialog's descendants, so the body must be set
    // first. As default button it makes Enter in a field save.
    dialog->setDefaultButton(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")));
    // 30 % of the window's width (never narrower than the fields) and 80 % of its height.
    const QSize area = dialog->windowSize();
    // A 1000 x 800 window gives max(320, 300) by 640, so 320 x 640. Without a valid window size
    // the card keeps its own size.
    if (area.isValid())
        dialog->resizeCard(QSize(qMax(profileDialogMinimumWidth, int(area.width() * 0.3)), int(area.height() * 0.8)));
    dialog->open();
    return dialog;
}

// The name depends on the id alone, so a new picture goes to the same object as the last;
// versionedAvatarUrl is what makes its address differ.
QString UserProfileScreen::avatarObjectName(const QString& userId)
{
    // Under the owner's folder: the bucket's rules check the first path segment.
    return userId + QStringLiteral("/avatar_") + userId;
}

QString UserProfileScreen::versionedAvatarUrl(const QString& publicUrl, qint64 version)
{
    QUrl url(publicUrl);
    QUrlQuery query(url);
    // An older version is removed first, so versions do not pile up, and other query items stay:
    // "a.png?x=1&v=5" with version 9 becomes "a.png?x=1&v=9".
    query.removeAllQueryItems(QStringLiteral("v"));
    query.addQueryItem(QStringLiteral("v"), QString::number(version));
    url.setQuery(query);
    return url.toString();
}

void UserProfileScreen::showProfileState()
{
    if (!userId_) {
        stack_->setCurrentWidget(waiting_);
        return;
    }
    const state::AsyncValue<UserProfileModel> value = container_.read(usersProvider(*userId_));
    // Only a failure without a profile takes over the page. One that kept a profile falls through
    // to the form, so a failed write does not hide what the user typed.
    if (value.hasError() && !value.hasValue()) {
        message_->setText(value.error()->message());
        stack_->setCurrentWidget(message_);
        return;
    }
    // Tests the screen's own profile_, not the state's value: a reload after the first profile
    // leaves the form up, while a screen opened during a reload waits for it to end.
    if (value.isLoading() && !profile_) {
        stack_->setCurrentWidget(waiting_);
        return;
    }
    if (value.hasValue()) {
        profile_ = value.value();
        fill(*profile_);
    }
    stack_->setCurrentWidget(form_);
    showAvatar();
}

void UserProfileScreen::fill(const UserProfileModel& profile)
{
    // Only the first profile fills the fields: later redraws keep what the user typed.
    if (filled_)
        return;
    filled_ = true;
    nickname_->setText(profile.userName);
    realName_->setText(profile.realName.value_or(QString()));
    // No field shows the number; onPressed sends it back with the other values, as an empty string
    // when the profile has none.
    phoneNumber_ = profile.phoneNumber.value_or(QString());
}

void UserProfileScreen::showAvatar()
{
    const int diameter = 2 * avatarRadius;
    // A picked file wins over the stored address, so the choice is visible before anything is
    // uploaded and survives later profile updates.
    if (pickedImage_) {
        avatar_->setText({});
        avatar_->setPixmap(common::roundPixmap(QPixmap(*pickedImage_), diameter));
        return;
    }
    const QString url = profile_ ? profile_->avatarUrl.value_or(QString()) : QString();
    if (url.isEmpty() || url == noAvatar) {
        avatar_->setPixmap({});
        avatar_->setText(QStringLiteral("User Name"));
        return;
    }
    avatar_->setText({});
    common::loadNetworkImage(avatar_, url, diameter);
}

QCoro::Task<> UserProfileScreen::pickImage()
{
    QPointer<UserProfileScreen> self(this);
    // The picker is copied into the coroutine because the member could be replaced or destroyed
    // with the screen while the dialog is open, taking the callable's captures with it.
    const ImagePicker picker = imagePicker_;
    const std::optional<QString> chosen = co_await picker(this);
    // A cancelled dialog leaves an earlier pick in place.
    if (!self || !chosen)
        co_return;
    pickedImage_ = chosen;
    showAvatar();
}

QCoro::Task<> UserProfileScreen::onPressed()
{
    QPointer<UserProfileScreen> self(this);
    if (!userId_ || !profile_)
        co_return;
    // Copies, because the upload below suspends and signIn may change or clear both members
    // meanwhile. The whole save then works on the account that was current at the press.
    const QString userId = *userId_;
    const UserProfileModel profile = *profile_;

    std::optional<QString> uploaded;
    if (pickedImage_) {
        const QString path = *pickedImage_;
        // A failed upload gives nothing and has already told the user; the save goes on with the
        // stored avatar address. pickedImage_ stays set, so another press uploads again.
        uploaded = co_await uploadImage(userId, path);
        if (!self)
            co_return;
    }
    // The fields are read after the upload, so text typed while it ran is saved too. An empty
    // nickname falls back to the stored name, but an empty real name is sent as it is.
    const QString userName = nickname_->text().isEmpty() ? profile.userName : nickname_->text();
    const QString realName = realName_->text();
    const QString phone = phoneNumber_;
    const QString avatarUrl = uploaded.value_or(profile.avatarUrl.value_or(noAvatar));

    save_->setEnabled(false);
    try {
        auto& viewModel = container_.notifier(usersProvider(userId));
        co_await viewModel.userProfileUpdate(avatarUrl, this, phone, realName, userName);
        // The update leaves the held state unchanged on success, so this read is what brings the
        // new values to those watching the profile.
        co_await viewModel.refreshProfile();
    } catch (const std::exception&) {
        // A failure keeps the dialog open with the typed text and enables the button for another
        // try.
        if (self) {
            save_->setEnabled(true);
            common::showSnackBar(this, QStringLiteral("프로필 업데이트 중 오류가 발생했습니다."),
                                 std::chrono::milliseconds(4000));
        }
        co_return;
    }
    if (!self)
        co_return;
    save_->setEnabled(true);
    closeDialog();
}

// Both arguments are taken by value, since the coroutine outlives the call that started it. Any
// std::exception, from opening the file to the upload, ends here as a message and an empty result,
// so onPressed needs no handling of its own.
QCoro::Task<std::optional<QString>> UserProfileScreen::uploadImage(QString userId, QString path)
{
    QPointer<UserProfileScreen> self(this);
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot read ") + QFileInfo(path).fileName());
        const std::shared_ptr<UserRepository> repository = container_.read(userRepo);
        const QString stored = co_await repository->uploadAvatar(avatarObjectName(userId), file.readAll(),
                                                                 QMimeDatabase().mimeTypeForFile(path).name());
        // The current time in milliseconds serves as the version, so a later upload gets a
        // different address for the same object.
        const QString url = versionedAvatarUrl(stored, QDateTime::currentMSecsSinceEpoch());
        co_return url;
    } catch (const std::exception& e) {
        vlog::warn("[UserProfileScreen] Avatar upload failed: ", e.what());
        if (self)
            common::showSnackBar(self, QStringLiteral("이미지 업로드 중 오류가 발생했습니다: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

void UserProfileScreen::closeDialog()
{
    // window() is the dialog when the screen was opened through openDialog; in a window that is no
    // QDialog this does nothing.
    if (auto* dialog = qobject_cast<QDialog*>(window()))
        dialog->close();
}

QCoro::Task<std::optional<QString>> UserProfileScreen::pickWithFileDialog(QWidget* parent)
{
    const QList<platform::FileFilter> filters{
        {QStringLiteral("Images"), {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("gif"), QStringLiteral("webp")}}};
    const QString title;
    const QStringList files = co_await platform::systemFileDialogs().openFiles(parent, title, filters, false);
    // Several files are not allowed above, so the list holds one path or, after a cancel, none.
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace vantorel::users
