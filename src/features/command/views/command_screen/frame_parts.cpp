#include "features/command/views/command_screen/frame_parts.h"

#include "common/theme/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace vantorel::command {

namespace {

constexpr int overlayRadius = 16;
constexpr double overlayWidthShare = 0.9;
constexpr double overlayHeightShare = 0.8;
constexpr int dividerWidth = 2;

} // namespace

SideSlot::SideSlot(QWidget* parent) : QWidget(parent), animation_(new QPropertyAnimation(this, "slotWidth", this))
{
    animation_->setDuration(slotAnimationMs);
    animation_->setEasingCurve(QEasingCurve::InOutCubic);
    setFixedWidth(0);
}

void SideSlot::setSlotWidth(int width)
{
    if (width == width_)
        return;
    width_ = width;
    setFixedWidth(width);
    emit slotWidthChanged(width);
}

void SideSlot::animateTo(int width)
{
    if (width == target_ && (animation_->state() == QAbstractAnimation::Running || width == width_))
        return;
    target_ = width;
    animation_->stop();
    if (!isVisible()) {
        setSlotWidth(width);
        return;
    }
    animation_->setStartValue(width_);
    animation_->setEndValue(width);
    animation_->start();
}

void SideSlot::setContent(QWidget* content)
{
    if (content == content_)
        return;
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
}

QWidget* SideSlot::takeContent()
{
    QWidget* content = content_;
    content_ = nullptr;
    return content;
}

void SideSlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (content_)
        content_->setGeometry(rect());
}

OverlayLayer::OverlayLayer(std::function<void()> onVeilTapped, QWidget* parent)
    : QWidget(parent), onVeilTapped_(std::move(onVeilTapped)), box_(new QWidget(this))
{
    box_->setObjectName(QStringLiteral("overlayBox"));
    box_->setAttribute(Qt::WA_StyledBackground);
    box_->setStyleSheet(QStringLiteral("#overlayBox { background: white; border-radius: %1px; }").arg(overlayRadius));
    // The content keeps clear of the rounded corners.
    auto* layout = new QVBoxLayout(box_);
    layout->setContentsMargins(overlayRadius / 2, overlayRadius / 2, overlayRadius / 2, overlayRadius / 2);
}

void OverlayLayer::setContent(QWidget* content)
{
    if (content == content_)
        return;
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content) {
        box_->layout()->addWidget(content);
        content->show();
    }
}

QWidget* OverlayLayer::takeContent()
{
    QWidget* content = content_;
    content_ = nullptr;
    if (content)
        box_->layout()->removeWidget(content);
    return content;
}

void OverlayLayer::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), common::palette::commandOverlayVeil);
}

void OverlayLayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!box_->geometry().contains(event->position().toPoint()) && onVeilTapped_)
        onVeilTapped_();
}

void OverlayLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size(int(width() * overlayWidthShare), int(height() * overlayHeightShare));
    box_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

SidebarDivider::SidebarDivider(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebarDivider"));
    setFixedWidth(dividerWidth);
    setCursor(Qt::SplitHCursor);
}

void SidebarDivider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), common::palette::commandDivider);
}

void SidebarDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragOrigin_ = int(event->globalPosition().x());
    emit dragStarted();
}

void SidebarDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (dragOrigin_)
        emit dragged(int(event->globalPosition().x()) - *dragOrigin_);
}

void SidebarDivider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragOrigin_.reset();
}

} // namespace vantorel::command
