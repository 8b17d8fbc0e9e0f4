#pragma once

#include <QString>
#include <chrono>

class QWidget;

namespace vantorel::common {

// The colour of a snack bar: the dark standard one, or the Parts' green
// (done), orange (refused or pointless), blue (information) and red (failed).
enum class SnackBarColor { standard, green, orange, blue, red };

// A view that shows short messages at the bottom of its window (a snack bar).
// The window's frame implements it; a service that is handed any widget of
// that window finds it with findSnackBarHost.
class SnackBarHost {
public:
    virtual ~SnackBarHost() = default;
    virtual void showSnackBar(const QString& message, std::chrono::milliseconds duration) = 0;
    // A coloured message; a host without colours shows it as a standard one.
    virtual void showSnackBar(const QString& message, std::chrono::milliseconds duration, SnackBarColor color)
    {
        (void)color;
        showSnackBar(message, duration);
    }
};

// The context itself or its nearest ancestor that is a host; null when none is (or no context).
SnackBarHost* findSnackBarHost(QWidget* context);

} // namespace vantorel::common
