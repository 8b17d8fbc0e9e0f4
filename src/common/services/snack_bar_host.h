#pragma once

#include <QString>
#include <chrono>

class QWidget;

namespace vantorel::common {

// A view that shows short messages at the bottom of its window (a snack bar).
// The window's frame implements it; a service that is handed any widget of
// that window finds it with findSnackBarHost.
class SnackBarHost {
public:
    virtual ~SnackBarHost() = default;
    virtual void showSnackBar(const QString& message, std::chrono::milliseconds duration) = 0;
};

// The context itself or its nearest ancestor that is a host; null when none is (or no context).
SnackBarHost* findSnackBarHost(QWidget* context);

} // namespace vantorel::common
