#pragma once

#include "features/users/models/user_profile_model.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::users {

// The profile editor, shown as the content of a dialog (the settings screen
// opens it): nickname, full name and avatar of the signed-in user. It closes
// its dialog itself, after a successful save or on "취소".
class UserProfileScreen : public QWidget {
    Q_OBJECT
public:
    // Asks the user for one image file; nothing when the user chose none.
    using ImagePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;

    explicit UserProfileScreen(state::ProviderContainer& container, QWidget* parent = nullptr);

    // The screen in a dialog 30 % of `window`'s width and 80 % of its height, opened.
    static QDialog* openDialog(state::ProviderContainer& container, QWidget* window);

    void setImagePicker(ImagePicker picker) { imagePicker_ = std::move(picker); }
    const std::optional<QString>& pickedImage() const { return pickedImage_; }

    // The avatar object of a user ("<id>/avatar_<id>") and the address the profile stores for it:
    // the public address with a version, so a replaced picture is fetched anew.
    static QString avatarObjectName(const QString& userId);
    static QString versionedAvatarUrl(const QString& publicUrl, qint64 version);

private:
    void showProfileState();
    void fill(const UserProfileModel& profile);
    void showAvatar();
    QCoro::Task<> pickImage();
    QCoro::Task<> onPressed();
    // Uploads the picked image; its public address, or nothing after telling the user.
    QCoro::Task<std::optional<QString>> uploadImage(QString userId, QString path);
    void closeDialog();
    static QCoro::Task<std::optional<QString>> pickWithFileDialog(QWidget* parent);

    state::ProviderContainer& container_;
    QLineEdit* nickname_;
    QLineEdit* realName_;
    QString phoneNumber_; // carried through unchanged: no field shows it
    ImagePicker imagePicker_;
    std::optional<QString> pickedImage_;

    QStackedLayout* stack_;
    QWidget* waiting_;
    QLabel* message_;
    QWidget* form_;
    QLabel* avatar_;
    QLineEdit* email_;
    QPushButton* save_;
    QObject* watch_ = nullptr;
    std::optional<QString> userId_;
    std::optional<UserProfileModel> profile_;
    bool filled_ = false;
};

} // namespace vantorel::users
