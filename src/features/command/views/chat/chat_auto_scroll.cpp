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
}

void ChatAutoScroll::onScrolled()
{
    if (!bar_ || moving_)
        return;
    stickToBottom_ = bar_->maximum() - bar_->value() <= stickinessPx;
}

void ChatAutoScroll::markNeedsScrollToBottom(bool animated, bool force)
{
    if (!force && !stickToBottom_)
        return;
    animated_ = animated;
    force_ = force;
    ticksLeft_ = std::max(ticksLeft_, minimumSteps);
    scheduleTick();
}

void ChatAutoScroll::scheduleTick()
{
    if (scheduled_ || ticksLeft_ <= 0)
        return;
    scheduled_ = true;
    // A zero timer runs after the posted events, so the list has laid out its new rows.
    QTimer::singleShot(0, this, &ChatAutoScroll::step);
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
    const bool animate = animated_ && ticksLeft_ < 3;
    --ticksLeft_;
    if (animate) {
        auto* animation = new QPropertyAnimation(bar_, "value", this);
        animation->setDuration(animationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(end);
        animation_ = animation;
        connect(animation, &QPropertyAnimation::finished, this, [this] {
            moving_ = false;
            afterMove();
        });
        moving_ = true;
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
