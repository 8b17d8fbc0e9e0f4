#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QTimer;

namespace vantorel::common {

// The application's spinner: a centred square of `size` pixels with a
// spinning activity indicator of radius size / 2, in `color` (the palette's
// highlight when none is given).
class CustomLoadingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CustomLoadingIndicator(qreal size = 24, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    qreal indicatorSize() const { return size_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
    std::optional<QColor> color_;
    QTimer* timer_;
    int step_ = 0;
};

} // namespace vantorel::common
