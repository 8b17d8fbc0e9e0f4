#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::settings {

class ExpandableSection;
class GoogleConnectionSection;
class MessageLockSection;
class DonationSettingsWidget;

// The signed-in user's settings page ("/settings"): the profile card, the
// user's own posts, the message lock, notifications, the Google Calendar
// connection, donations, support, licences and account deletion. It shows
// the live profile, so writes of its sections appear at once.
class SettingScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingScreen(state::ProviderContainer& container, QWidget* parent = nullptr);

    // Whether the desktop's notification service answered; the shell gives
    // the toast service's flag (false until it is given).
    std::function<bool()> notificationPermission;
    // Opens the system's notification settings; throws when it cannot.
    std::function<void()> systemSettingsOpener;

    bool hasNotificationPermission() const { return hasNotificationPermission_; }
    QLabel* userName() const { return userName_; }
    QLabel* avatar() const { return avatar_; }
    ExpandableSection* notificationSection() const { return notificationSection_; }
    MessageLockSection* messageLock() const { return messageLock_; }
    GoogleConnectionSection* googleConnection() const { return google_; }
    DonationSettingsWidget* donationSettings() const { return donation_; }

    void editProfilePressed();
    QCoro::Task<> navigateToMyPosts();
    void checkNotificationPermission();
    void openSystemSettings();
    void showCustomerSupportEmailDialog();
    void showLicensePage();
    QCoro::Task<> deleteUser();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followUser();
    void showProfileState();
    void buildContent();
    QWidget* profileCard(QWidget* parent);
    void showNotificationState();

    state::ProviderContainer& container_;
    QString userId_;
    QObject* profileWatch_ = nullptr;
    bool hasNotificationPermission_ = false;
    QStackedLayout* stack_;
    QWidget* loading_;
    QLabel* error_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    QLabel* avatar_ = nullptr;
    QLabel* userName_ = nullptr;
    QLabel* email_ = nullptr;
    QString shownAvatar_;
    ExpandableSection* notificationSection_ = nullptr;
    QLabel* notificationText_ = nullptr;
    MessageLockSection* messageLock_ = nullptr;
    GoogleConnectionSection* google_ = nullptr;
    DonationSettingsWidget* donation_ = nullptr;
};

} // namespace vantorel::settings
