#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QTimer;

namespace vantorel::common {

// The application's spinner: a centred square of `size` pixels with a
// spinning activity indicator of radius size / 2, in `color` (grey when
// none is given). It turns only while shown.
class CustomLoadingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CustomLoadingIndicator(qreal size = 24, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    qreal indicatorSize() const { return size_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal size_;
    std::optional<QColor> color_;
    QTimer* timer_;
    int step_ = 0;
};

} // namespace vantorel::common
