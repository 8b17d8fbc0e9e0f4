#pragma once

#include "common/services/snack_bar_host.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace vantorel::common {

// How long a snack bar stays unless its caller says otherwise.
inline constexpr std::chrono::milliseconds defaultSnackBarDuration{4000};

// The background of a snack bar of that colour (white text on all of them).
QColor snackBarBackground(SnackBarColor color);

// The short message strip at the bottom of a window. It floats over its
// parent, keeps itself centred at the bottom above any bar marked with
// keepSnackBarsAbove(), and a new message replaces the one shown.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    explicit SnackBar(QWidget* parent);

    // With an action its button shows at the right; a press runs it and hides the bar.
    void showMessage(const QString& message, std::chrono::milliseconds duration,
                     SnackBarColor color = SnackBarColor::standard, std::optional<SnackBarAction> action = std::nullopt);
    // The message shown; empty while none is.
    QString message() const;
    SnackBarColor color() const { return color_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    int bottomClearance() const;

    QLabel* text_;
    QPushButton* action_;
    std::function<void()> onAction_;
    QTimer* timer_;
    SnackBarColor color_ = SnackBarColor::standard;
};

// Marks `bar` (a bottom navigation bar) as a widget snack bars never cover:
// while it is visible they sit above it.
void keepSnackBarsAbove(QWidget* bar);

// Shows `message` through the snack-bar host of `context`'s window; logged
// when there is none.
void showSnackBar(QWidget* context, const QString& message,
                  std::chrono::milliseconds duration = defaultSnackBarDuration);
void showSnackBar(QWidget* context, const QString& message, SnackBarColor color,
                  std::chrono::milliseconds duration = defaultSnackBarDuration);

} // namespace vantorel::common
