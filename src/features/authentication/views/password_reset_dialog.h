#pragma once

#include <QCoroTask>
#include "common/widgets/app_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::authentication {

// "비밀번호 재설정": asks for the account's address and has a recovery link
// mailed to it. It deletes itself when closed; a new one has an empty field.
// The room of the field's error is kept, so the buttons stay where they are.
class PasswordResetDialog : public common::AppDialog {
    Q_OBJECT
public:
    PasswordResetDialog(state::ProviderContainer& container, QWidget* parent);

private:
    void startSend();
    QCoro::Task<> send();

    state::ProviderContainer& container_;
    QLineEdit* email_;
    QLabel* error_;
    QPushButton* send_;
};

} // namespace vantorel::authentication
