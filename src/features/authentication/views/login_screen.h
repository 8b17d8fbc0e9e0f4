#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::authentication {

class FormButton;

// The page of "/login": signs in with e-mail and password, marks the account
// online and opens "/notes"; leads to sign-up and to the password-reset dialog.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(state::ProviderContainer& container, QWidget* parent = nullptr);

    // The saved field values ("email", "password" is never kept here).
    const QMap<QString, QString>& saved() const { return saved_; }

private:
    bool validate();
    void startSubmit();
    QCoro::Task<> submit();
    void openResetDialog();

    state::ProviderContainer& container_;
    QLineEdit* email_;
    QLineEdit* password_;
    QLabel* emailError_;
    QLabel* passwordError_;
    FormButton* next_;
    QMap<QString, QString> saved_;
};

} // namespace vantorel::authentication
