#pragma once

#include <QWidget>

class QLabel;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::app {

// The root view of the main window, inside the window's provider container.
// It paints the whole window (white). Until the router and the navigation
// shell take its place it shows the product name and who is signed in.
class Tessaline : public QWidget {
    Q_OBJECT
public:
    explicit Tessaline(state::ProviderContainer& container, QWidget* parent = nullptr);

private:
    QLabel* signInState_;
};

} // namespace vantorel::app
