#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::common {
class CustomLoadingIndicator;
}

namespace vantorel::authentication {

class FormButton;

// The user name of the new account, which no other account may have: the
// check asks the backend whether the name is free, then the e-mail page follows.
class UserNameScreen : public QWidget {
    Q_OBJECT
public:
    explicit UserNameScreen(state::ProviderContainer& container, QWidget* parent = nullptr);

    bool isChecking() const { return checking_; }

private:
    void refresh();
    void startCheck();
    QCoro::Task<> check();

    state::ProviderContainer& container_;
    QLineEdit* field_;
    QLabel* error_;
    FormButton* next_;
    QString name_;
    bool checking_ = false;
};

} // namespace vantorel::authentication
