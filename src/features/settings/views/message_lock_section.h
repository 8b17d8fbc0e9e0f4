#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::common {
class ToggleSwitch;
}

namespace vantorel::settings {

// The message lock of the signed-in user's profile: a switch and a code of
// digits. While a lock exists the current code must be entered before it can
// be changed or switched off. Every code field is masked; no code is shown or
// logged. Nothing is stored until "Save".
class MessageLockSection : public QWidget {
    Q_OBJECT
public:
    MessageLockSection(state::ProviderContainer& container, QString userId, QWidget* parent = nullptr);

    bool isLockEnabled() const { return enabled_; }
    bool isPasswordVerified() const { return verified_; }
    common::ToggleSwitch* lockSwitch() const { return switch_; }
    QLineEdit* currentPassword() const { return current_; }
    QLineEdit* newPassword() const { return new_; }
    QLineEdit* confirmPassword() const { return confirm_; }

    // What the switch does when the user flips it to `on`.
    void switchChanged(bool on);
    void toggleMessageLock(bool on);
    void verifyExistingPassword();
    QCoro::Task<> saveMessageLockPassword();

private:
    // Takes the first state from the profile once it has arrived.
    void initializeMessageLockState();
    void showState();

    state::ProviderContainer& container_;
    QString userId_;
    bool enabled_ = false;
    bool verified_ = false;
    bool initialized_ = false;
    bool saving_ = false;
    common::ToggleSwitch* switch_;
    QWidget* verifyPart_;
    QWidget* newPart_;
    QLineEdit* current_;
    QLineEdit* new_;
    QLineEdit* confirm_;
    QPushButton* save_;
};

} // namespace vantorel::settings
