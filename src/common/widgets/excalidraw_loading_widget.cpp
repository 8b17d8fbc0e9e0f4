/*
 * Shows a waiting view: three dots cycling through colours and sizes above a title that fades in
 * and out. Two endless animations drive it, one handing a rotation to the dot row, the other a
 * phase that becomes the title's opacity. The loadingdots functions turn these numbers into
 * colour, scale and alpha without keeping state, so a frame depends only on its rotation and
 * phase. Both animations start when the widget is shown and stop when it is hidden.
 */
#include "common/widgets/excalidraw_loading_widget.h"

#include "common/theme/app_theme.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <array>
#include <cmath>

namespace vantorel::common {

namespace {

namespace colors = common::themecolors;

// The look of the waiting view.
const std::array<QColor, loadingdots::kColorCount> kDotColors{colors::blue200, colors::blue400, colors::blue700};
constexpr int kDotDiameter = 14;
constexpr int kDotGap = 6;         // on each side of a dot
constexpr int kPaintRoom = 10;     // around the row, for the scaled dots and their shadows
constexpr int kCycleMs = 2000;     // one colour cycle, and one fade in (or out)
constexpr int kTitlePixels = 16;
constexpr int kSubtitlePixels = 12;
constexpr int kRowToTitle = 24;
constexpr int kTitleToSubtitle = 8;

// One cubic segment from (0, 0) to (1, 1), slow at both ends and built once on first use.
const QEasingCurve& easeInOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

namespace loadingdots {

double cyclePosition(double rotation, int index)
{
    // fmod keeps the sign of its first operand, so a negative result is moved up by one cycle:
    // with three colours, rotation -0.5 and index 0 give 2.5.
    const double p = std::fmod(rotation + index, double(kColorCount));
    return p < 0 ? p + kColorCount : p;
}

QColor dotColor(double rotation, int index)
{
    const double p = cyclePosition(rotation, index);
    // A tiny negative position can round to exactly kColorCount when the cycle is added; without
    // the limit the index would run past the last colour.
    const int k = std::min(int(std::floor(p)), kColorCount - 1);
    // Position 1.25 is a quarter of the way from the second colour to the third. The last colour
    // blends back into the first, so the cycle closes without a jump.
    return mix(kDotColors[std::size_t(k)], kDotColors[std::size_t((k + 1) % kColorCount)], p - k);
}

DotProperties dotProperties(double rotation, int index)
{
    // The distance from the middle of the cycle, 0 to 0.5. At its middle a dot has scale 1.4 and
    // alpha 1; at either end, where d is 0.5, both are 0.6.
    const double d = std::abs(cyclePosition(rotation, index) / kColorCount - 0.5);
    return {std::clamp(1.4 - 0.8 * 2 * d, 0.4, 1.4), std::clamp(1.0 - 2 * d * 0.4, 0.4, 1.0)};
}

double titleOpacity(double phase)
{
    // The second half mirrors the first: phase 1.5 gives t 0.5, just as phase 0.5 does, for an
    // opacity of about 0.65. The range is 0.3 to 1.
    const double t = phase <= 1.0 ? phase : 2.0 - phase;
    return std::clamp(0.3 + 0.7 * easeInOut().valueForProgress(std::clamp(t, 0.0, 1.0)), 0.0, 1.0);
}

} // namespace loadingdots

// The three dots, repainted on every tick of the colour cycle.
class ExcalidrawLoadingWidget::DotRow : public QWidget {
public:
    explicit DotRow(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(loadingdots::kColorCount * (kDotDiameter + 2 * kDotGap) + 2 * kPaintRoom,
                     kDotDiameter + 2 * kPaintRoom);
    }
    void setRotation(double rotation)
    {
        rotation_ = rotation;
        update();
    }
    double rotation() const { return rotation_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double centreY = height() / 2.0;
        for (int i = 0; i < loadingdots::kColorCount; ++i) {
            // A dot's cell is 14 + 2 × 6 = 26 wide, so the centres lie at 23, 49 and 75. This must
            // agree with the fixed size set in the constructor.
            const double centreX = kPaintRoom + kDotGap + kDotDiameter / 2.0 + i * (kDotDiameter + 2 * kDotGap);
            const QColor color = loadingdots::dotColor(rotation_, i);
            const loadingdots::DotProperties dot = loadingdots::dotProperties(rotation_, i);
            const double radius = kDotDiameter / 2.0 * dot.scale;
            // The shadow: the dot's colour at 0.3 × alpha, spread by 1.5 × scale, blurred by 6 × scale.
            const double spread = radius + 1.5 * dot.scale;
            // At scale 1 the radius is 7, the spread 8.5 and the outer edge 14.5: the glow is even
            // up to 8.5 and fades out from there.
            const double outer = spread + 6.0 * dot.scale;
            QColor shade = color;
            shade.setAlphaF(float(0.3 * dot.alpha));
            // The same colour at zero alpha, so the glow fades in opacity without shifting in hue.
            QColor clear = color;
            clear.setAlphaF(0);
            QRadialGradient glow(QPointF(centreX, centreY), outer);
            glow.setColorAt(0, shade);
            glow.setColorAt(spread / outer, shade);
            glow.setColorAt(1, clear);
            painter.setBrush(glow);
            painter.drawEllipse(QPointF(centreX, centreY), outer, outer);
            QColor fill = color;
            fill.setAlphaF(float(dot.alpha));
            painter.setBrush(fill);
            // Painted after the glow, so that the dot lies on top of it.
            painter.drawEllipse(QPointF(centreX, centreY), radius, radius);
        }
    }

private:
    double rotation_ = 0;
};

ExcalidrawLoadingWidget::ExcalidrawLoadingWidget(QWidget* parent)
    : QWidget(parent), dots_(new DotRow(this)), title_(new QLabel(QStringLiteral("Loading Excalidraw..."), this)),
      titleFade_(new QGraphicsOpacityEffect(title_)), rotationAnimation_(new QVariantAnimation(this)),
      fadeAnimation_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("excalidrawLoading"));
    setAttribute(Qt::WA_TranslucentBackground);
    QFont titleFont = font();
    titleFont.setPixelSize(kTitlePixels);
    titleFont.setWeight(QFont::Medium);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    title_->setFont(titleFont);
    title_->setObjectName(QStringLiteral("excalidrawLoadingTitle"));
    title_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colors::grey700.name()));
    title_->setGraphicsEffect(titleFade_);

    auto* subtitle = new QLabel(QStringLiteral("Preparing your canvas"), this);
    QFont subtitleFont = font();
    subtitleFont.setPixelSize(kSubtitlePixels);
    subtitleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    subtitle->setFont(subtitleFont);
    subtitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colors::grey.name()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(dots_, 0, Qt::AlignHCenter);
    // The row already has kPaintRoom of empty space under its dots, so 24 - 10 = 14 more puts the
    // title 24 below an unscaled dot.
    column->addSpacing(kRowToTitle - kPaintRoom);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addSpacing(kTitleToSubtitle);
    column->addWidget(subtitle, 0, Qt::AlignHCenter);
    // Holds the widget at its layout's size hint, so it cannot be stretched or squeezed from
    // outside.
    column->setSizeConstraint(QLayout::SetFixedSize);

    rotationAnimation_->setStartValue(0.0);
    rotationAnimation_->setEndValue(double(loadingdots::kColorCount));
    rotationAnimation_->setDuration(kCycleMs);
    // Repeats until stopped. The jump from the end value back to 0 does not show, because
    // positions are taken modulo kColorCount.
    rotationAnimation_->setLoopCount(-1);
    connect(rotationAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { dots_->setRotation(value.toDouble()); });

    // One phase of 0 to 2 is a fade in and a fade out.
    fadeAnimation_->setStartValue(0.0);
    fadeAnimation_->setEndValue(2.0);
    fadeAnimation_->setDuration(2 * kCycleMs);
    fadeAnimation_->setLoopCount(-1);
    connect(fadeAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { titleFade_->setOpacity(loadingdots::titleOpacity(value.toDouble())); });
    // The animation first runs when the widget is shown; until then this gives the title the
    // opacity of phase 0, which is 0.3, instead of the effect's own default.
    titleFade_->setOpacity(loadingdots::titleOpacity(0));
}

double ExcalidrawLoadingWidget::rotation() const { return dots_->rotation(); }

double ExcalidrawLoadingWidget::titleOpacity() const { return titleFade_->opacity(); }

void ExcalidrawLoadingWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Starting after a stop begins at the start value again, so a widget shown anew does not
    // resume the old cycle.
    rotationAnimation_->start();
    fadeAnimation_->start();
}

void ExcalidrawLoadingWidget::hideEvent(QHideEvent* event)
{
    rotationAnimation_->stop();
    fadeAnimation_->stop();
    QWidget::hideEvent(event);
}

} // namespace vantorel::common
