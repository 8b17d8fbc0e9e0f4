/*
 * Shows an answer's source state as one of three stacked faces: progress text with a small burst,
 * a large burst alone, or the pill that opens the sources. setFields stores new fields, starts or
 * stops the animation, and apply() picks the face and fills its texts. One looping animation from
 * 0 to 1 feeds both bursts and the heading. It runs while the button is loading and visible, so
 * setFields, showEvent and hideEvent share the work of starting and stopping it.
 */
#include "common/sources/source_button.h"

#include "common/sources/sources_style.h"
#include "common/theme/app_icons.h"
#include "common/widgets/clamped_label.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace vantorel::common {

namespace style = sources_style;

namespace {

constexpr qreal kPi = 3.141592;
const QString kPillText = QStringLiteral("출처확인하기");

// The heading painted through a light band that sweeps across it once per period.
class SweepHeading : public QWidget {
public:
    explicit SweepHeading(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("progressHeading"));
        QFont f = font();
        f.setPixelSize(style::headingSize);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString& text)
    {
        text_ = text;
        setAccessibleName(text); // what it reads, for screen readers and tests
        // The size hint depends on the text, so the layout has to ask again; update() alone would
        // repaint in the old space.
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    void setValue(qreal t)
    {
        t_ = t;
        update();
    }
    QSize sizeHint() const override
    {
        return {QFontMetrics(font()).horizontalAdvance(text_), int(std::ceil(style::headingSize * 1.2))};
    }
    // Lets a layout squeeze the heading to 20 pixels; paintEvent then elides the text.
    QSize minimumSizeHint() const override { return {20, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The band crosses the visible text, not the whole widget, so a short heading is swept at
        // its own width. The lower bound of 1 keeps the gradient from having no length when the
        // text is empty.
        const qreal textWidth = std::max<qreal>(1, std::min<qreal>(width(), QFontMetricsF(font()).horizontalAdvance(text_)));
        QLinearGradient sweep(0, 0, textWidth, 0);
        // Gradient positions must lie in 0..1. At t_ 0.5 the stops are 0.35, 0.42, 0.5, 0.58 and
        // 0.65; at 0.95 the last two are both held at 1.
        const auto at = [&](qreal offset) { return std::clamp(t_ + offset, 0.0, 1.0); };
        sweep.setStops({{at(-0.15), themecolors::grey700},
                        {at(-0.08), themecolors::grey600},
                        {at(0), themecolors::grey400},
                        {at(0.08), themecolors::grey600},
                        {at(0.15), themecolors::grey700}});
        // The gradient is the pen's brush, so it colours the glyphs themselves and leaves the
        // background alone.
        p.setPen(QPen(QBrush(sweep), 0));
        p.setFont(font());
        const QString shown = QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QString text_;
    qreal t_ = 0;
};

// The pill: a light-blue dot, the text and a forward arrow on a rounded shape.
class SourcePill : public QAbstractButton {
public:
    explicit SourcePill(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("sourcePill"));
        setCursor(Qt::PointingHandCursor);
        setText(kPillText);
        QFont f = font();
        f.setPixelSize(14);
        setFont(f);
        setFixedHeight(style::pillHeight);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Makes Qt repaint the pill when the pointer enters or leaves, which the hover colour in
        // paintEvent relies on.
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override
    {
        // The same steps as in paintEvent: edge 12, dot 8, gap 8, text, gap 6, arrow 16, edge 12.
        // A text of 80 gives 142, with the text at 28 and the arrow from 114 to 130. Change both
        // together.
        return {12 + 8 + 8 + QFontMetrics(font()).horizontalAdvance(text()) + 6 + 16 + 12, style::pillHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
        // Pressed is asked first, since a pressed pill is normally under the mouse as well.
        p.fillPath(shape, isDown() ? style::pillPressed : underMouse() ? style::pillHover : style::pillBackground);
        qreal x = 12;
        p.setPen(Qt::NoPen);
        p.setBrush(style::pillDot);
        p.drawEllipse(QPointF(x + 4, height() / 2.0), 4, 4);
        x += 8 + 8;
        p.setPen(style::pillText);
        p.setFont(font());
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        p.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += textWidth + 6;
        // The pixmap is made for the screen's pixel ratio, so the arrow stays sharp on scaled
        // displays.
        p.drawPixmap(QPointF(x, (height() - 16) / 2.0),
                     icons::pixmap(icons::material::arrowForward, 16, style::pillText, devicePixelRatioF()));
    }
};

} // namespace

RayBurst::RayBurst(int size, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sourceBurst"));
    setFixedSize(size, size);
}

void RayBurst::setValue(qreal t)
{
    if (t == t_)
        return;
    t_ = t;
    update();
}

// Gives what one wave of a ray shows at time t: a growing dot, nothing for a moment, then a line
// that runs outwards. Lengths are in pixels from the centre and do not scale with the widget.
RayBurst::Piece RayBurst::pieceAt(int wave, qreal t)
{
    // Waves are spread evenly over the period. fmod keeps the sign, so a wave that is behind t 0
    // needs the added 1: t 0.2 with a shift of 0.5 gives -0.3, which becomes 0.7.
    qreal phase = std::fmod(t - qreal(wave) / style::wavesPerRay, 1.0);
    if (phase < 0)
        phase += 1.0;
    phase = std::clamp(phase, 0.0, 1.0);
    // The dot's diameter grows from 2 towards 10; at phase 0.05 it is 6.
    if (phase < 0.1)
        return {phase / 0.1 * 8 + 2, 0, 0};
    // The line's time starts at phase 0.15. Between 0.1 and 0.15 p is negative and so is the tail,
    // which makes `start` clamp to `head`; a line of no length is not drawn, and that is the pause
    // after the dot.
    const qreal p = (phase - 0.15) / 0.85;
    // Slow at both ends, fast in the middle. At phase 0.575 p is 0.5 and the line runs from 0 to
    // 6; at phase 0.7875 p is 0.75 and it runs from 4.5 to 10.5.
    const qreal eased = p < 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
    const qreal head = eased * 12;
    // The tail grows to 6 over the first fifth, and `start` is held at 0 or more, so the line
    // comes out of the centre instead of beginning behind it.
    const qreal tail = p < 0.2 ? p / 0.2 * 6 : 6;
    const qreal start = std::clamp(head - tail, 0.0, std::max(0.0, head));
    return {0, start, head};
}

void RayBurst::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    QPen pen(style::rayColor, style::rayStroke, Qt::SolidLine, Qt::RoundCap);
    for (int ray = 0; ray < style::rayCount; ++ray) {
        // The rays divide a full turn evenly; ray 0 points right, and the rest follow clockwise
        // because y grows downwards.
        const qreal angle = qreal(ray) / style::rayCount * 2 * kPi;
        const QPointF direction(std::cos(angle), std::sin(angle));
        for (int wave = 0; wave < style::wavesPerRay; ++wave) {
            const Piece piece = pieceAt(wave, t_);
            if (piece.dot > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(style::rayColor);
                // The dot sits where the wave starts: at the centre of the ray.
                p.drawEllipse(QPointF(0, 0), piece.dot / 2, piece.dot / 2);
            } else if (piece.to > piece.from) {
                // Set for each line, because the dot branch leaves the painter without a pen.
                p.setPen(pen);
                p.drawLine(direction * piece.from, direction * piece.to);
            }
        }
    }
}

SourceButton::SourceButton(Fields fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields))
{
    setObjectName(QStringLiteral("sourceButton"));
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(style::burstPeriodMs);
    animation_->setLoopCount(-1);

    faces_ = new QStackedLayout(this);
    faces_->setContentsMargins(0, 0, 0, 0);
    faces_->setSizeConstraint(QLayout::SetNoConstraint); // sized by the face shown

    progressFace_ = new QWidget(this);
    auto* row = new QHBoxLayout(progressFace_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* smallBurst = new RayBurst(style::progressBurstSize, progressFace_);
    row->addWidget(smallBurst, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* heading = new SweepHeading(progressFace_);
    heading_ = heading;
    column->addWidget(heading);
    details_ = new ClampedLabel(QString(), 2, progressFace_);
    details_->setObjectName(QStringLiteral("progressDetails"));
    QFont small = details_->font();
    small.setPixelSize(style::detailsSize);
    details_->setFont(small);
    column->addWidget(details_);
    row->addLayout(column, 1);

    burstFace_ = new QWidget(this);
    auto* burstBox = new QHBoxLayout(burstFace_);
    burstBox->setContentsMargins(0, 0, 0, 0);
    auto* bigBurst = new RayBurst(style::burstSize, burstFace_);
    burstBox->addWidget(bigBurst, 0, Qt::AlignLeft | Qt::AlignVCenter);

    pillFace_ = new QWidget(this);
    auto* pillBox = new QHBoxLayout(pillFace_);
    pillBox->setContentsMargins(0, 0, 0, 0);
    auto* pill = new SourcePill(pillFace_);
    pillBox->addWidget(pill, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // fields_ is read at the click, so a handler given later through setFields is the one that
    // runs.
    connect(pill, &QAbstractButton::clicked, this, [this] {
        if (fields_.onTap)
            fields_.onTap();
    });

    faces_->addWidget(progressFace_);
    faces_->addWidget(burstFace_);
    faces_->addWidget(pillFace_);

    // A single clock keeps the three in step, and the hidden faces are already at the right value
    // when they are switched in.
    connect(animation_, &QVariantAnimation::valueChanged, this, [smallBurst, bigBurst, heading](const QVariant& value) {
        const qreal t = value.toReal();
        smallBurst->setValue(t);
        bigBurst->setValue(t);
        heading->setValue(t);
    });
    // Needs the faces, the heading and the details label, so it comes last. The animation is not
    // started here; showEvent does that.
    apply();
}

void SourceButton::setFields(Fields fields)
{
    // Read before the move below overwrites the old fields. New fields during a running load match
    // neither branch, so the burst goes on without a jump.
    const bool wasLoading = fields_.isLoading;
    fields_ = std::move(fields);
    if (wasLoading && !fields_.isLoading) {
        animation_->stop();
        // stop() leaves the value where it was; going back to 0 resets animationValue() and the
        // painted children as well.
        animation_->setCurrentTime(0);
    } else if (!wasLoading && fields_.isLoading && isVisible()) {
        animation_->start();
    }
    apply();
}

SourceButton::Face SourceButton::face() const
{
    if (fields_.isLoading)
        return fields_.isWebSearch ? Face::progress : Face::burst;
    return Face::pill;
}

// Takes the shown face alone. The stacked layout's own hint covers the largest face, which would
// give the pill the space of the progress text.
QSize SourceButton::sizeHint() const { return faces_->currentWidget()->sizeHint(); }

QSize SourceButton::minimumSizeHint() const { return faces_->currentWidget()->minimumSizeHint(); }

qreal SourceButton::animationValue() const { return animation_->currentValue().toReal(); }

bool SourceButton::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

QString SourceButton::headingFor(const std::optional<ai::ProgressInfo>& progress)
{
    if (!progress)
        return QStringLiteral("AI가 응답을 준비하고 있습니다");
    if (progress->action == QLatin1String("web_search"))
        return QStringLiteral("🔍 웹에서 정보를 검색하고 있습니다");
    if (progress->action == QLatin1String("extract_content"))
        return QStringLiteral("📄 상세한 내용을 확인하고 있습니다");
    // An action without a text of its own still gets a general message.
    return QStringLiteral("🔄 처리 중입니다");
}

void SourceButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Covers loading that began while the button was hidden, when setFields did not start the
    // animation.
    if (fields_.isLoading && animation_->state() != QAbstractAnimation::Running)
        animation_->start();
}

void SourceButton::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden burst draws nothing: the endless animation would only wake the event loop.
    animation_->stop();
}

void SourceButton::apply()
{
    switch (face()) {
    case Face::progress: faces_->setCurrentWidget(progressFace_); break;
    case Face::burst: faces_->setCurrentWidget(burstFace_); break;
    case Face::pill: faces_->setCurrentWidget(pillFace_); break;
    }
    // The size hints follow the current face, so the parent layout has to be told after the
    // switch.
    updateGeometry();
    // The cast holds because the constructor puts a SweepHeading, and nothing else, into heading_.
    static_cast<SweepHeading*>(heading_)->setText(headingFor(fields_.progress));
    const QString details = fields_.progress ? fields_.progress->detailsDisplay() : QString();
    details_->setText(details);
    // A hidden label takes no room in the column, so a heading without details has no empty lines
    // under it.
    details_->setVisible(!details.isEmpty());
    QColor color = fields_.color.value_or(style::detailsDefault);
    // A colour from the fields is dimmed to 80% of its alpha, 1.0 to 0.8, while the default is
    // used as it is. It starts from fields_ each time, so repeated calls do not fade it further.
    if (fields_.color)
        color.setAlphaF(color.alphaF() * 0.8);
    QPalette palette = details_->palette();
    palette.setColor(QPalette::WindowText, color);
    details_->setPalette(palette);
}

} // namespace vantorel::common
