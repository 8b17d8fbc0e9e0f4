#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QPushButton;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::common {
class CustomLoadingIndicator;
}

namespace vantorel::authentication {

// After registration: asks the user to open the confirmation link, and on
// "확인 완료됨" signs in again with the registration's address and password.
// That sign-in makes the profile row and lets the guard leave the
// authentication pages; the page itself does not navigate then.
class EmailConfirmationScreen : public QWidget {
    Q_OBJECT
public:
    EmailConfirmationScreen(state::ProviderContainer& container, QString email, QWidget* parent = nullptr);

    bool isChecking() const { return checking_; }

private:
    void setChecking(bool checking);
    void startCheck();
    QCoro::Task<> check();

    state::ProviderContainer& container_;
    QString email_;
    QPushButton* confirmed_;
    common::CustomLoadingIndicator* spinner_;
    bool checking_ = false;
};

} // namespace vantorel::authentication
