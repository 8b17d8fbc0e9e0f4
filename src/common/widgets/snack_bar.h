#pragma once

#include <QString>
#include <QWidget>
#include <chrono>

class QLabel;
class QTimer;

namespace vantorel::common {

// How long a snack bar stays unless its caller says otherwise.
inline constexpr std::chrono::milliseconds defaultSnackBarDuration{4000};

// The short message strip at the bottom of a window. It floats over its
// parent, keeps itself centred at the bottom, and a new message replaces the
// one shown.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    explicit SnackBar(QWidget* parent);

    void showMessage(const QString& message, std::chrono::milliseconds duration);
    QString message() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QLabel* text_;
    QTimer* timer_;
};

// Shows `message` through the snack-bar host of `context`'s window; logged
// when there is none.
void showSnackBar(QWidget* context, const QString& message,
                  std::chrono::milliseconds duration = defaultSnackBarDuration);

} // namespace vantorel::common
