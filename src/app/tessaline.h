#pragma once

#include "common/services/snack_bar_host.h"

#include <QWidget>

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::router {
class AppRouter;
}
namespace vantorel::common {
class SnackBar;
}

namespace vantorel::app {

// The root view of the main window, inside the window's provider container:
// the theme, the router that shows the page of the current location, and the
// window's snack bar, which every view below reaches through findSnackBarHost.
class Tessaline : public QWidget, public common::SnackBarHost {
    Q_OBJECT
public:
    explicit Tessaline(state::ProviderContainer& container, QWidget* parent = nullptr);

    router::AppRouter& router() const { return *router_; }
    common::SnackBar& snackBar() const { return *snackBar_; }

    void showSnackBar(const QString& message, std::chrono::milliseconds duration) override;
    void showSnackBar(const QString& message, std::chrono::milliseconds duration,
                      common::SnackBarColor color) override;
    void showSnackBar(const QString& message, std::chrono::milliseconds duration, common::SnackBarColor color,
                      common::SnackBarAction action) override;

private:
    router::AppRouter* router_;
    common::SnackBar* snackBar_;
};

} // namespace vantorel::app
