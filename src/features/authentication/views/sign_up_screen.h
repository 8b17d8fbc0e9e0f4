#pragma once

#include <QWidget>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::authentication {

// The page of "/signup" and the first page of the sign-up flow: choose
// registration with e-mail and password, or go back to logging in.
class SignUpScreen : public QWidget {
    Q_OBJECT
public:
    explicit SignUpScreen(state::ProviderContainer& container, QWidget* parent = nullptr);

private:
    state::ProviderContainer& container_;
};

} // namespace vantorel::authentication
