#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::authentication {

class FormButton;

// The e-mail address of the new account; the password page follows.
class EmailScreen : public QWidget {
    Q_OBJECT
public:
    EmailScreen(state::ProviderContainer& container, QString userName, QWidget* parent = nullptr);

private:
    void refresh();
    void next();

    state::ProviderContainer& container_;
    QString userName_;
    QLineEdit* field_;
    QLabel* error_;
    FormButton* next_;
    QString address_;
};

} // namespace vantorel::authentication
