/*
 * Declares the password page, whose few state members decide what its widgets show.
 */
#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::common {
class CustomLoadingIndicator;
}

namespace vantorel::authentication {

class FormButton;

// The password of the new account; its button starts the registration, after
// which the e-mail confirmation page follows.
class PasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit PasswordScreen(state::ProviderContainer& container, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    const QString& errorMessage() const { return errorMessage_; }

private:
    void refresh();
    void setError(const QString& message);
    void startSubmit();
    QCoro::Task<> submit();

    // Held by reference, so the container must outlive the page.
    state::ProviderContainer& container_;
    QFrame* card_;
    QLineEdit* field_;
    QPushButton* eye_;
    QLabel* ruleIcon_;
    FormButton* next_;
    QFrame* errorBox_;
    QLabel* errorText_;
    QVariantAnimation* grow_;
    // Follows the field's text on each change; the password checks read this copy.
    QString password_;
    bool hidden_ = true;
    bool busy_ = false;
    // Empty while no error is shown; setError() compares against it to decide whether to animate.
    QString errorMessage_;
};

} // namespace vantorel::authentication
