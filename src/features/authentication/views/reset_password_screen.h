#pragma once

#include <QCoroTask>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::authentication {

// The page of "/reset-password", forced while a reset link is pending: takes
// the link's code for a session and sets the new password. Leaving it, by a
// failed exchange or by "취소", drops the pending link and opens "/login".
class ResetPasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ResetPasswordScreen(state::ProviderContainer& container, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool validate();
    void takeLink();
    QCoro::Task<> exchange(QString code);
    void startSubmit();
    QCoro::Task<> submit();
    void leave();

    state::ProviderContainer& container_;
    QFrame* card_;
    QLineEdit* password_;
    QLineEdit* confirmation_;
    QLabel* passwordError_;
    QLabel* confirmationError_;
    bool linkTaken_ = false;
};

} // namespace vantorel::authentication
