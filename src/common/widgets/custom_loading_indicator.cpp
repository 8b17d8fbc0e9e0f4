/*
 * Draws a ring of fading strokes whose bright end moves one stroke further every 80 ms. The timer
 * runs from the show event to the hide event; a tick changes step_ and asks for a repaint, and
 * painting works out the strokes' opacity from step_ alone.
 */
#include "common/widgets/custom_loading_indicator.h"

#include "common/theme/app_theme.h"

#include <QPainter>
#include <QTimer>
#include <QtMath>

namespace vantorel::common {

namespace {
constexpr int spokes = 12;
}

CustomLoadingIndicator::CustomLoadingIndicator(qreal size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), size_(size), color_(std::move(color)), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("CustomLoadingIndicator"));
    setMinimumSize(qCeil(size_), qCeil(size_));
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
}

void CustomLoadingIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_->start();
}

void CustomLoadingIndicator::hideEvent(QHideEvent* event)
{
    timer_->stop(); // a hidden spinner costs nothing
    QWidget::hideEvent(event);
}

QSize CustomLoadingIndicator::sizeHint() const
{
    return {qCeil(size_), qCeil(size_)};
}

void CustomLoadingIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = color_.value_or(themecolors::grey);
    const qreal radius = size_ / 2;
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(base, qMax<qreal>(1.5, size_ / 10), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        QColor c = base;
        // Opacity climbs from 0.15 at spoke step_ to 1 at the spoke just before it: with step_ 3,
        // spoke 3 gives 0/11 and spoke 2 gives 11/11. Adding spokes keeps the remainder from going
        // negative.
        c.setAlphaF(0.15 + 0.85 * (((i - step_ + spokes) % spokes) / qreal(spokes - 1)));
        pen.setColor(c);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.rotate(360.0 / spokes);
    }
}

} // namespace vantorel::common
