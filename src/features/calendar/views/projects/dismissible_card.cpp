/*
 * Lets a card be swiped sideways to reveal a coloured background and, after a confirmation,
 * reports it as dismissed. An event filter on the card and its child widgets turns a horizontal
 * drag into an offset; release() then slides the card back or fully out and asks. While the answer
 * is pending, `waiting_` blocks new swipes. The offset drives both the card's position and which
 * background is painted.
 */
#include "features/calendar/views/projects/dismissible_card.h"

#include "common/theme/app_icons.h"
#include "features/calendar/views/projects/projects_style.h"
#include "features/calendar/views/projects/todo_row.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vantorel::calendar {

DismissibleCard::DismissibleCard(QWidget* card, QString key, QWidget* parent)
    : QWidget(parent), card_(card), key_(std::move(key)), slide_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("dismissible:") + key_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
    watch(card_);
    slide_->setDuration(200);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toInt()); });
}

// A direction counts as allowed once it has a background; without one, eventFilter() holds the
// offset at 0 on that side.
void DismissibleCard::allow(Direction direction, Background background)
{
    (direction == Direction::startToEnd ? startToEnd_ : endToStart_) = std::move(background);
}

bool DismissibleCard::allows(Direction direction) const
{
    return direction == Direction::startToEnd ? startToEnd_.has_value() : endToStart_.has_value();
}

// Mouse events go to the innermost widget first, so the filter has to sit on the whole tree and
// not just on the card.
void DismissibleCard::watch(QObject* object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject* child : object->children())
        watch(child);
}

bool DismissibleCard::startsSwipe(QObject* watched) const
{
    // Todo rows are drag sources of their own.
    for (QObject* o = watched; o && o != card_; o = o->parent())
        if (qobject_cast<HoverableListTile*>(o))
            return false;
    return true;
}

bool DismissibleCard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Covers widgets added later. Their own children are reported the same way, since the
        // filter is on them from here on.
        watch(static_cast<QChildEvent*>(event)->child());
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !waiting_ && startsSwipe(watched))
            pressGlobal_ = mouse->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressGlobal_ || !(mouse->buttons() & Qt::LeftButton))
            break;
        // Global positions are needed because the card moves with the pointer, which would shift
        // local coordinates during the drag.
        const QPoint delta = mouse->globalPosition().toPoint() - *pressGlobal_;
        if (!swiping_) {
            // Starts only past the drag distance and when the move is more sideways than vertical.
            // With a distance of 10, a move of (12, 5) starts a swipe and (12, 15) does not.
            if (std::abs(delta.x()) < QApplication::startDragDistance() || std::abs(delta.x()) <= std::abs(delta.y()))
                break;
            swiping_ = true;
            // A slide still running from the last swipe would go on changing the offset against
            // the pointer.
            slide_->stop();
            // The press no longer counts as a click of what it landed on.
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                button->setDown(false);
        }
        int offset = delta.x();
        if (offset > 0 && !startToEnd_)
            offset = 0;
        if (offset < 0 && !endToStart_)
            offset = 0;
        setOffset(offset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        pressGlobal_.reset();
        if (swiping_) {
            swiping_ = false;
            release();
            // Consumed, so the widget under the pointer does not act on the release that ended the
            // swipe.
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Short swipes slide back, as does every swipe while no `confirm_` is set. A longer one slides out
// by the full width and waits for the answer.
void DismissibleCard::release()
{
    const int w = std::max(1, width());
    if (std::abs(offset_) < w * dismissThreshold || !confirm_) {
        slideTo(0);
        return;
    }
    const Direction direction = offset_ > 0 ? Direction::startToEnd : Direction::endToStart;
    // Set before asking, so that an answer given immediately still finds the flag to clear.
    waiting_ = true;
    slideTo(offset_ > 0 ? w : -w);
    // The card may be gone when the answer comes, hence the QPointer. After a yes it stays slid
    // out and only the signal is sent; a no brings it back.
    confirm_(direction, [self = QPointer<DismissibleCard>(this), direction](bool yes) {
        if (!self)
            return;
        self->waiting_ = false;
        if (yes)
            emit self->dismissed(direction);
        else
            self->slideTo(0);
    });
}

void DismissibleCard::slideTo(int offset)
{
    slide_->stop();
    // Starting from the current offset avoids a jump when a slide is interrupted.
    slide_->setStartValue(offset_);
    slide_->setEndValue(offset);
    slide_->start();
}

void DismissibleCard::setOffset(int offset)
{
    offset_ = offset;
    card_->move(offset_, card_->y());
    update();
}

void DismissibleCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout places the card at x 0 on a resize, so the offset has to be applied again.
    card_->move(offset_, card_->y());
}

// Paints across the full widget beneath the card, so only the strip the card has left shows.
void DismissibleCard::paintEvent(QPaintEvent*)
{
    if (offset_ == 0)
        return;
    const std::optional<Background>& background = offset_ > 0 ? startToEnd_ : endToStart_;
    if (!background)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background->color);
    painter.drawRoundedRect(QRectF(rect()), projectsstyle::cardRadius, projectsstyle::cardRadius);

    constexpr int iconSize = 22, gap = 8;
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const int textWidth = painter.fontMetrics().horizontalAdvance(background->label);
    const int total = iconSize + gap + textWidth;
    // The label sits at the edge the card moves away from. For a 40 pixel text, `total` is 22 + 8
    // + 40 = 70, and a swipe to the left places the icon 70 pixels before the right inset.
    const int left = offset_ > 0 ? projectsstyle::swipeLabelInset : width() - projectsstyle::swipeLabelInset - total;
    const int midY = height() / 2;
    const QPixmap icon = common::icons::pixmap({common::icons::IconFont::material, background->glyph}, iconSize,
                                               Qt::white, devicePixelRatioF());
    painter.drawPixmap(left, midY - iconSize / 2, icon);
    painter.setPen(Qt::white);
    painter.drawText(QRect(left + iconSize + gap, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     background->label);
}

} // namespace vantorel::calendar
