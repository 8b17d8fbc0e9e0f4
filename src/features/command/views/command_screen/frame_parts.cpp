/*
 * Provides the building blocks of the screen's frame: a holder for one exchangeable widget, a side
 * column that animates its width, a veil with a centred box, and a draggable divider. The column
 * and the veil each place their content through a holder, so replacing or taking it works alike in
 * both. None of them decides about the page; they report width changes, veil taps and drag
 * distances to their user.
 */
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

ContentHolder::ContentHolder(QWidget* host) : host_(host)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    // The host's width is set from outside (a side slot's animation), never by its content.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
}

void ContentHolder::set(QWidget* content)
{
    // Setting the same widget again must stop here, or the lines below would delete the content
    // being kept.
    if (content == content_)
        return;
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content) {
        host_->layout()->addWidget(content);
        content->show();
    }
}

// Forgetting the content means that a later set() will not delete it. It remains a child of the
// host until the caller gives it another parent.
QWidget* ContentHolder::take()
{
    QWidget* content = content_;
    content_ = nullptr;
    if (content)
        host_->layout()->removeWidget(content);
    return content;
}

SideSlot::SideSlot(QWidget* parent)
    : QWidget(parent), animation_(new QPropertyAnimation(this, "slotWidth", this)), content_(this)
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
    // Repeating the current target does not restart a running animation, so frequent calls with
    // 300 still arrive on time.
    if (width == target_ && (animation_->state() == QAbstractAnimation::Running || width == width_))
        return;
    target_ = width;
    animation_->stop();
    if (!isVisible()) {
        setSlotWidth(width);
        return;
    }
    // Starting from the present width lets a reversal halfway, say at 120 of 300, carry on without
    // a jump.
    animation_->setStartValue(width_);
    animation_->setEndValue(width);
    animation_->start();
}

// The holder installs the layout on box_ that the body adjusts, so box_ must be declared before
// content_ in the class.
OverlayLayer::OverlayLayer(std::function<void()> onVeilTapped, QWidget* parent)
    : QWidget(parent), onVeilTapped_(std::move(onVeilTapped)), box_(new QWidget(this)), content_(box_)
{
    box_->setObjectName(QStringLiteral("overlayBox"));
    box_->setAttribute(Qt::WA_StyledBackground);
    box_->setStyleSheet(QStringLiteral("#overlayBox { background: %1; border-radius: %2px; }").arg(common::themecolors::page.name()).arg(overlayRadius));
    // The content keeps clear of the rounded corners.
    box_->layout()->setContentsMargins(overlayRadius / 2, overlayRadius / 2, overlayRadius / 2, overlayRadius / 2);
}

void OverlayLayer::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), common::palette::commandOverlayVeil);
}

void OverlayLayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Presses that the box's content ignores also arrive here, hence the test against the box.
    if (!box_->geometry().contains(event->position().toPoint()) && onVeilTapped_)
        onVeilTapped_();
}

void OverlayLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A page of 1000 by 600 gives a box of 900 by 480 at (50, 60).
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
    // Global coordinates are used because the divider itself may move during the drag. Each report
    // is the whole distance from this point: pressed at 400, moves to 430 and then 420 give 30 and
    // 20.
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
