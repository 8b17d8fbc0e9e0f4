#pragma once

#include <QString>
#include <chrono>
#include <functional>

class QWidget;

namespace vantorel::common {

// The colour of a snack bar: the dark standard one, or the Parts' green
// (done), orange (refused or pointless), blue (information) and red (failed).
enum class SnackBarColor { standard, green, orange, blue, red };

// The one button a snack bar may carry ("다시 시도"): its label and what a press does.
struct SnackBarAction {
    QString label;
    std::function<void()> onPressed;
};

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
    // A message with a button; a host without buttons shows the message alone.
    virtual void showSnackBar(const QString& message, std::chrono::milliseconds duration, SnackBarColor color,
                              SnackBarAction action)
    {
        (void)action;
        showSnackBar(message, duration, color);
    }
};

// The context itself or its nearest ancestor that is a host; null when none is (or no context).
SnackBarHost* findSnackBarHost(QWidget* context);

} // namespace vantorel::common
