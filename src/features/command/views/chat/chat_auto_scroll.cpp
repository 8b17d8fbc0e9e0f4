/*
 * Moves a scroll bar to its end in a series of zero-timer steps while the content above it may
 * still be growing. A request sets the number of steps left and arms the timer; step() moves the
 * bar, and afterMove() arms the next step until none are left or the end is reached. Scroll
 * changes made by others arrive through onScrolled(), which decides whether unforced requests are
 * followed.
 */
#include "features/command/views/chat/chat_auto_scroll.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <cstdlib>

namespace vantorel::command {

ChatAutoScroll::ChatAutoScroll(QScrollBar* bar, QObject* parent) : QObject(parent), bar_(bar)
{
    connect(bar, &QScrollBar::valueChanged, this, &ChatAutoScroll::onScrolled);
    // A timer object, not a queued call: item views lay out their new rows on a
    // zero timer of their own, which was started first and so fires first.
    nextFrame_.setSingleShot(true);
    nextFrame_.setInterval(0);
    connect(&nextFrame_, &QTimer::timeout, this, &ChatAutoScroll::step);
}

void ChatAutoScroll::onScrolled()
{
    // setValue() emits valueChanged before it returns, so moving_ keeps step()'s own jumps out of
    // the distance check.
    if (!bar_ || moving_)
        return;
    const bool animating = animation_ && animation_->state() == QAbstractAnimation::Running;
    if (animating && bar_->value() == animation_->currentValue().toInt())
        return; // the animation's own step
    // With a maximum of 1000, a value of 920 leaves 80 and still sticks, while 919 leaves 81 and
    // lets go.
    stickToBottom_ = bar_->maximum() - bar_->value() <= stickinessPx;
    if (!stickToBottom_) {
        // The user scrolled away to read: the steps left give way to them.
        if (animating)
            animation_->stop();
        // An animation stopped before its end emits no finished signal, so afterMove() does not
        // run and stickToBottom_ stays false.
        ticksLeft_ = 0;
        force_ = false;
        animated_ = true;
    }
}

void ChatAutoScroll::markNeedsScrollToBottom(bool animated, bool force)
{
    if (!force && !stickToBottom_)
        return;
    animated_ = animated;
    force_ = force;
    // A request tops the steps up and does not add to them: 2 left become 6, and 6 left stay 6.
    ticksLeft_ = std::max(ticksLeft_, minimumSteps);
    scheduleTick();
}

void ChatAutoScroll::scheduleTick()
{
    if (scheduled_ || ticksLeft_ <= 0)
        return;
    scheduled_ = true;
    nextFrame_.start();
}

void ChatAutoScroll::step()
{
    scheduled_ = false;
    if (!bar_ || ticksLeft_ <= 0)
        return;
    const int end = bar_->maximum();
    if (std::abs(end - bar_->value()) <= 1) {
        if (force_) {
            moving_ = true;
            bar_->setValue(end);
            moving_ = false;
        }
        ticksLeft_ = 0;
        force_ = false;
        animated_ = true;
        return;
    }
    // Tested before the decrement: a run of six jumps at 6, 5, 4 and 3 and animates at 2 and 1.
    const bool animate = animated_ && ticksLeft_ < 3;
    --ticksLeft_;
    if (animate) {
        auto* animation = new QPropertyAnimation(bar_, "value", this);
        animation->setDuration(animationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(end);
        animation_ = animation;
        connect(animation, &QPropertyAnimation::finished, this, &ChatAutoScroll::afterMove);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    moving_ = true;
    bar_->setValue(end);
    moving_ = false;
    afterMove();
}

void ChatAutoScroll::afterMove()
{
    stickToBottom_ = true;
    force_ = false;
    animated_ = true;
    scheduleTick();
}

} // namespace vantorel::command
