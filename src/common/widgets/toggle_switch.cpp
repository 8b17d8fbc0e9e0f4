/*
 * Paints an on/off switch by hand and animates its thumb. The animation's value runs from 0 (off)
 * to 1 (on), and each change asks for a repaint, in which paintEvent() turns the value into
 * pixels. checkStateSet() starts the movement through slide().
 */
#include "common/widgets/toggle_switch.h"

#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vantorel::common {

namespace {
constexpr int trackWidth = 34;
constexpr int trackHeight = 14;
constexpr int thumbDiameter = 20;
constexpr int slideMs = 120;
constexpr int fadedTrackAlpha = 128;
const QColor offThumb = themecolors::grey50;
const QColor offTrack = themecolors::grey400;
const QColor disabledThumb = themecolors::grey400;
const QColor disabledTrack = themecolors::grey300;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent), active_(themecolors::blue), thumb_(new QVariantAnimation(this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    thumb_->setDuration(slideMs);
    thumb_->setStartValue(0.0);
    // Equal ends give the animation a valid value, the off position, before the first slide.
    thumb_->setEndValue(0.0);
    connect(thumb_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ToggleSwitch::setActiveColor(const QColor& color)
{
    active_ = color;
    update();
}

QSize ToggleSwitch::sizeHint() const
{
    // The thumb overhangs the track by a quarter of its diameter at each end, so the width is 34 +
    // 10 = 44. The 2 extra pixels of height leave room for the shadow drawn one pixel lower.
    return {trackWidth + thumbDiameter / 2, thumbDiameter + 2};
}

void ToggleSwitch::checkStateSet()
{
    QAbstractButton::checkStateSet();
    slide();
}

void ToggleSwitch::slide()
{
    const double target = isChecked() ? 1.0 : 0.0;
    thumb_->stop();
    // Starting from the current value lets a change in mid-slide turn back from there instead of
    // jumping to an end.
    thumb_->setStartValue(thumb_->currentValue().toDouble());
    thumb_->setEndValue(target);
    if (isVisible())
        thumb_->start();
    else
        thumb_->setCurrentTime(slideMs); // nothing to watch: at its place at once
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Outside a running slide the checked state alone decides the position, not the animation's
    // last value.
    const double at = thumb_->state() == QAbstractAnimation::Running ? thumb_->currentValue().toDouble()
                                                                       : (isChecked() ? 1.0 : 0.0);
    const QRectF track((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    QColor trackColor = isChecked() ? active_ : offTrack;
    if (isChecked())
        trackColor.setAlpha(fadedTrackAlpha);
    // Tested last so that the disabled colour overrides both the on and the off one.
    if (!isEnabled())
        trackColor = disabledTrack;
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);

    const double left = track.left() - thumbDiameter / 4.0;
    // At the size hint the track starts at x = 5, so the thumb's left edge goes from 0 to 24 and
    // its right edge ends at 44, the full width.
    const double travel = track.width() - thumbDiameter / 2.0;
    const QRectF thumb(left + at * travel, (height() - thumbDiameter) / 2.0, thumbDiameter, thumbDiameter);
    painter.setBrush(palette::switchThumbShadow);
    painter.drawEllipse(thumb.translated(0, 1));
    painter.setBrush(!isEnabled() ? disabledThumb : isChecked() ? active_ : offThumb);
    painter.drawEllipse(thumb);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(active_, 1.5));
        painter.drawEllipse(thumb.adjusted(-2, -2, 2, 2));
    }
}

} // namespace vantorel::common
