/*
 * Paints a rounded button whose colours follow shade_, a number that an animation moves between 0
 * and 1. setDisabledLook starts that animation, its value changes trigger repaints, and paintEvent
 * blends the two colour pairs by the current shade. Being busy has no flag of its own: it is read
 * from whether the spinner is hidden.
 */
#include "features/authentication/views/form_button.h"

#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"

#include <QGridLayout>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace vantorel::authentication {

namespace {

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

constexpr int spinnerSize = 24;
const QColor disabledFill = common::themecolors::grey300;
const QColor disabledText = common::themecolors::grey700;

} // namespace

FormButton::FormButton(QWidget* parent)
    : QWidget(parent), fade_(new QVariantAnimation(this)),
      spinner_(new common::CustomLoadingIndicator(spinnerSize, disabledText, this))
{
    setFixedSize(250, 45);
    auto* centre = new QGridLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(spinner_, 0, 0, Qt::AlignCenter);
    // Lets a tap on the spinner reach the button beneath it.
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->hide();
    setCursor(Qt::PointingHandCursor);
    fade_->setDuration(300);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shade_ = v.toDouble();
        update();
    });
}

void FormButton::setDisabledLook(bool disabled)
{
    // Pages call this on every edit; without the return each keystroke would restart a running
    // fade.
    if (disabled == disabledLook_)
        return;
    disabledLook_ = disabled;
    fade_->stop();
    // Starts from the shade on screen, so a change of mind at 0.4 fades from 0.4 back to 0 without
    // a jump.
    fade_->setStartValue(shade_);
    fade_->setEndValue(disabled ? 1.0 : 0.0);
    fade_->start();
}

bool FormButton::isBusy() const
{
    // isVisible() would answer false whenever the page itself is not shown; isHidden() looks at
    // the spinner's own state.
    return !spinner_->isHidden();
}

void FormButton::setBusy(bool busy)
{
    spinner_->setVisible(busy);
    update();
}

void FormButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(box, mix(common::themecolors::lightBlue, disabledFill, shade_));
    p.setPen(mix(Qt::white, disabledText, shade_));
    QFont f = font();
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    if (!isBusy())
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Next"));
}

void FormButton::mousePressEvent(QMouseEvent* event)
{
    // Accepted so that the press does not pass on to the parent widget.
    event->accept();
}

void FormButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the button before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

} // namespace vantorel::authentication
