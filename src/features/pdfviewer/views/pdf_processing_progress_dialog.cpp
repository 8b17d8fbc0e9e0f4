/*
 * Presents a PDF processing run as a card that follows the view model's state. The constructor
 * builds the widgets, then subscribes to the provider; the state this returns and each later
 * change go through showState(), which rewrites the texts, bar, icon, error box and buttons. Two
 * animations run beside that: the bar glides to its new fraction, and the panel grows from 0.8 to
 * full size through the shadow effect, where there is one. showState() also schedules the
 * completion or error callback, with calledBack_ as the guard against repeats.
 */
#include "features/pdfviewer/views/pdf_processing_progress_dialog.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "core/state/provider_container.h"
#include "features/pdfviewer/view_models/pdf_view_model.h"

#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <cmath>

namespace vantorel::pdfviewer {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

constexpr int kPanelWidth = 400;
constexpr int kTitlePixels = 18;
constexpr int kTextPixels = 14;
constexpr int kSmallPixels = 12;
constexpr int kBarHeight = 8;
constexpr int kHeaderIconBox = 48;
constexpr int kHeaderIcon = 28;
constexpr int kStatusIcon = 24;
constexpr int kErrorIcon = 20;
constexpr int kSpinner = 20;
constexpr int kScaleMs = 300;
constexpr int kBarMs = 300;
constexpr double kScaleFrom = 0.8;
const QColor kHeaderIconBack = colors::red50;
const QColor kStatusBack = colors::grey50;
const QColor kErrorBack = colors::red50;
const QColor kErrorText = colors::red900;
const QColor kTrack = colors::grey200;
const QColor kMutedText = colors::grey600;
const QColor kCloseGrey = colors::grey;

// How one status looks: the text goes to both the line over the bar and the status box, the colour
// only to the status icon.
struct Look {
    QString phase;
    icons::Glyph icon;
    QColor color;
};

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a status is added. Until it gets a case, such a value shares the red look of `error` after the
// switch.
Look lookOf(PdfProcessingStatus status)
{
    namespace m = icons::material;
    switch (status) {
    case PdfProcessingStatus::idle: return {QStringLiteral("준비 중..."), m::hourglassEmpty, colors::grey};
    case PdfProcessingStatus::uploading: return {QStringLiteral("Supabase Storage에 업로드 중..."), m::cloudUpload, colors::blue};
    case PdfProcessingStatus::extracting: return {QStringLiteral("PDF 텍스트 추출 중..."), m::textFields, colors::orange};
    case PdfProcessingStatus::embedding: return {QStringLiteral("AI 임베딩 생성 중..."), m::psychology, colors::purple};
    case PdfProcessingStatus::storing: return {QStringLiteral("Vector Store에 저장 중..."), m::storage, colors::green};
    case PdfProcessingStatus::completed: return {QStringLiteral("처리 완료!"), m::checkCircle, colors::green};
    case PdfProcessingStatus::error: break;
    }
    return {QStringLiteral("오류 발생"), m::error, colors::red};
}

// The bar's colours, left to right: shade 300 to 500.
std::pair<QColor, QColor> barShades(PdfProcessingStatus status)
{
    if (status == PdfProcessingStatus::error)
        return {colors::red300, colors::red};
    if (status == PdfProcessingStatus::completed)
        return {colors::green300, colors::green};
    return {colors::blue300, colors::blue};
}

// The ease-out-back cubic with control points (0.175, 0.885) and (0.32, 1.275).
QEasingCurve scaleCurve()
{
    // The second control point lies above 1, so the curve overshoots before it settles: at Bezier
    // parameter 0.7 it reaches about 1.07, which between 0.8 and 1.0 makes a scale of about 1.015.
    // Qt requires the spline to end at (1, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.175, 0.885), QPointF(0.32, 1.275), QPointF(1.0, 1.0));
    return curve;
}

QLabel* textLabel(const QString& name, int pixels, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// Truncates instead of rounding, so 0.999 reads 99% and 100% waits until progress reaches 1.
// Nothing is clamped here, unlike the bar's fraction.
QString percentText(double progress) { return QString::number(int(std::trunc(progress * 100.0))) + QLatin1Char('%'); }

} // namespace

// The card's shadow drawn scaled about the card's centre, so the whole panel scales in.
class ScalingShadowEffect : public QGraphicsDropShadowEffect {
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    double scale() const { return scale_; }
    void setScale(double scale)
    {
        scale_ = scale;
        update();
    }

protected:
    // The shadow and the card drawn into a layer of the window's size (the
    // effect paints in device coordinates), then the layer scaled about the
    // card's centre; only while the panel scales in.
    void draw(QPainter* painter) override
    {
        // At full size, or past it while the curve overshoots, the base effect paints straight to
        // the target, so the overshoot does not enlarge the card and no layer is allocated.
        if (scale_ >= 1.0 || !painter->device()) {
            QGraphicsDropShadowEffect::draw(painter);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        // Allocated in physical pixels and then told its ratio, so that drawing into it uses
        // logical units: 800 by 600 at ratio 2 gives a 1600 by 1200 image. A new one is made for
        // each scaled paint.
        QImage layer(QSize(painter->device()->width(), painter->device()->height()) * ratio, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised memory, which would otherwise show around the card.
        layer.fill(Qt::transparent);
        {
            // The inner block ends this painter before the layer is drawn, as an image should not
            // be read while a painter is active on it.
            QPainter onLayer(&layer);
            QGraphicsDropShadowEffect::draw(&onLayer);
        }
        const QPointF centre = QRectF(sourceBoundingRect(Qt::DeviceCoordinates)).center() / ratio;
        painter->save();
        // The layer already has the window's layout, so the painter's own translation must go, or
        // the card would be offset twice.
        painter->setWorldTransform(QTransform());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Together these three calls scale about the centre, which stays put: at 0.8 the side edge
        // of the 400 wide panel, 200 from the centre, is drawn 160 from it.
        painter->translate(centre);
        painter->scale(scale_, scale_);
        painter->translate(-centre);
        painter->drawImage(QPointF(0, 0), layer);
        painter->restore();
    }

private:
    double scale_ = 1.0;
};

// The track and its filled part, whose width follows the progress over 300 ms.
class PdfProgressBar : public QWidget {
public:
    explicit PdfProgressBar(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("pdfProgressBar"));
        setFixedHeight(kBarHeight);
        animation_->setDuration(kBarMs);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            shown_ = v.toDouble();
            setProperty("shownFraction", shown_);
            update();
        });
        setProperty("shownFraction", 0.0);
    }

    void setTarget(double fraction, std::pair<QColor, QColor> shades)
    {
        shades_ = shades;
        fraction = std::clamp(fraction, 0.0, 1.0);
        setProperty("targetFraction", fraction);
        // An unchanged target leaves a running animation alone, so repeated notifications do not
        // restart it. A changed one starts from the width now shown: at 0.3 on the way to 0.5, a
        // target of 0.8 runs from 0.3 to 0.8 over a fresh 300 ms.
        if (fraction != target_) {
            target_ = fraction;
            // start() does nothing on a running animation, so without the stop the old clock would
            // go on with the new end values.
            animation_->stop();
            animation_->setStartValue(shown_);
            animation_->setEndValue(fraction);
            animation_->start();
        }
        // Needed when only the shades changed, as on a failure at the same progress, where no
        // animation tick would repaint the bar.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal radius = height() / 2.0;
        p.setBrush(kTrack);
        p.drawRoundedRect(rect(), radius, radius);
        const QRectF filled(0, 0, width() * shown_, height());
        if (filled.width() <= 0)
            return;
        // The gradient spans the filled part, not the track, so the darker shade sits at the tip
        // whatever the width.
        QLinearGradient gradient(filled.topLeft(), filled.topRight());
        gradient.setColorAt(0, shades_.first);
        gradient.setColorAt(1, shades_.second);
        p.setBrush(gradient);
        p.drawRoundedRect(filled, radius, radius);
    }

private:
    QVariantAnimation* animation_;
    double shown_ = 0.0;
    double target_ = 0.0;
    std::pair<QColor, QColor> shades_{colors::blue300, colors::blue};
};

// Either callback may be empty. `container` is kept by reference and used again by the retry
// button, so it must outlive the dialog.
PdfProcessingProgressDialog::PdfProcessingProgressDialog(state::ProviderContainer& container, QString fileName,
                                                         std::function<void()> onCompleted, std::function<void()> onError,
                                                         QWidget* parent)
    : common::AppDialog(parent), container_(container), onCompleted_(std::move(onCompleted)), onError_(std::move(onError)),
      scaleEffect_(new ScalingShadowEffect), scaleIn_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("pdfProcessingProgressDialog"));
    card()->setFixedWidth(kPanelWidth);
    setCardColor(Qt::white);
    // The frame's soft shadow, drawn by an effect that can also scale the panel.
    setCardShadow(scaleEffect_);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Header: the PDF icon on its light red square, the title and the file name.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* iconBox = new QLabel(body);
    iconBox->setObjectName(QStringLiteral("pdfHeaderIcon"));
    iconBox->setFixedSize(kHeaderIconBox, kHeaderIconBox);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(kHeaderIconBack.name()));
    iconBox->setPixmap(icons::pixmap(icons::material::pictureAsPdf, kHeaderIcon, colors::red, devicePixelRatioF()));
    header->addWidget(iconBox);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = textLabel(QStringLiteral("pdfProcessingTitle"), kTitlePixels, body, true);
    title->setText(QStringLiteral("PDF 처리 중"));
    auto* name = new common::ElidedLabel(fileName, body);
    name->setObjectName(QStringLiteral("pdfProcessingFileName"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(kTextPixels);
    name->setFont(nameFont);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(kMutedText.name()));
    titles->addWidget(title);
    titles->addWidget(name);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // Phase and percentage over the bar.
    auto* progressLine = new QHBoxLayout;
    phase_ = textLabel(QStringLiteral("pdfProcessingPhase"), kTextPixels, body);
    percent_ = textLabel(QStringLiteral("pdfProcessingPercent"), kTextPixels, body, true);
    percent_->setStyleSheet(QStringLiteral("color: %1;").arg(colors::blue.name()));
    progressLine->addWidget(phase_, 1);
    progressLine->addWidget(percent_);
    auto* progressBlock = new QVBoxLayout;
    progressBlock->setSpacing(8);
    progressBlock->addLayout(progressLine);
    bar_ = new PdfProgressBar(body);
    progressBlock->addWidget(bar_);
    column->addLayout(progressBlock);

    // Status box: icon, phase with its message, spinner.
    auto* statusBox = new QFrame(body);
    statusBox->setObjectName(QStringLiteral("pdfStatusBox"));
    // The id selector confines the background to the box; a rule without a selector would also
    // apply to the labels inside.
    statusBox->setStyleSheet(QStringLiteral("#pdfStatusBox { background: %1; border-radius: 8px; }").arg(kStatusBack.name()));
    auto* statusRow = new QHBoxLayout(statusBox);
    statusRow->setContentsMargins(12, 12, 12, 12);
    statusRow->setSpacing(12);
    statusIcon_ = new QLabel(statusBox);
    statusIcon_->setObjectName(QStringLiteral("pdfStatusIcon"));
    statusRow->addWidget(statusIcon_, 0, Qt::AlignTop);
    auto* statusTexts = new QVBoxLayout;
    statusTexts->setSpacing(2);
    statusPhase_ = textLabel(QStringLiteral("pdfStatusPhase"), kTextPixels, statusBox);
    statusMessage_ = textLabel(QStringLiteral("pdfStatusMessage"), kSmallPixels, statusBox);
    statusMessage_->setWordWrap(true);
    statusMessage_->setStyleSheet(QStringLiteral("color: %1;").arg(kMutedText.name()));
    statusTexts->addWidget(statusPhase_);
    statusTexts->addWidget(statusMessage_);
    statusRow->addLayout(statusTexts, 1);
    spinner_ = new common::CustomLoadingIndicator(kSpinner, colors::blue, statusBox);
    spinner_->setObjectName(QStringLiteral("pdfStatusSpinner"));
    statusRow->addWidget(spinner_, 0, Qt::AlignVCenter);
    column->addWidget(statusBox);

    // Error box.
    errorBox_ = new QFrame(body);
    errorBox_->setObjectName(QStringLiteral("pdfErrorBox"));
    errorBox_->setStyleSheet(QStringLiteral("#pdfErrorBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                 .arg(kErrorBack.name(), colors::red.name()));
    auto* errorRow = new QHBoxLayout(errorBox_);
    errorRow->setContentsMargins(12, 12, 12, 12);
    errorRow->setSpacing(8);
    auto* errorIcon = new QLabel(errorBox_);
    icons::setLabelIcon(errorIcon, icons::material::errorOutline, kErrorIcon, colors::red);
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    errorText_ = textLabel(QStringLiteral("pdfErrorText"), kSmallPixels, errorBox_);
    errorText_->setWordWrap(true);
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorText_->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(kErrorText.name()));
    errorRow->addWidget(errorText_, 1);
    column->addWidget(errorBox_);

    setBody(body);

    retry_ = addButton(QStringLiteral("다시 시도"), QStringLiteral("pdfRetryButton"));
    // Created without text, because showState() words it differently after a success and a
    // failure.
    finish_ = addButton(QString(), QStringLiteral("pdfFinishButton"));
    connect(retry_, &QPushButton::clicked, this, [this] {
        container_.notifier(pdfViewModelProvider).resetState();
        // done() is called directly because reject() is overridden to do nothing and would leave
        // the dialog open.
        done(QDialog::Rejected);
    });
    // Serves after success and failure alike, so Accepted does not mean that the run succeeded.
    connect(finish_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    scaleIn_->setDuration(kScaleMs);
    scaleIn_->setStartValue(kScaleFrom);
    scaleIn_->setEndValue(1.0);
    scaleIn_->setEasingCurve(scaleCurve());
    connect(scaleIn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (scaleEffect_)
            scaleEffect_->setScale(v.toDouble());
    });
    if (scaleEffect_) {
        // Set now, so that the first paint is already small. The animation starts from the event
        // loop once the constructor has returned, and not at all if the dialog is gone by then.
        scaleEffect_->setScale(kScaleFrom);
        QTimer::singleShot(0, this, [this] { scaleIn_->start(); });
    }

    // Subscribing comes after the building, because showState() uses the labels, bar and buttons
    // created above. The returned state is shown at once, so a run already under way does not wait
    // for its next change to appear.
    showState(container_.watch(pdfViewModelProvider, this, [this](const PdfProcessingState& s) { showState(s); }));
    fitToContent();
}

double PdfProcessingProgressDialog::scale() const { return scaleEffect_ ? scaleEffect_->scale() : 1.0; }

// Works from `state` alone, so states may be skipped or repeated; only calledBack_ and the bar's
// animation carry something over between calls.
void PdfProcessingProgressDialog::showState(const PdfProcessingState& state)
{
    const Look look = lookOf(state.status);
    const bool finished = state.isFinished();
    const bool failed = state.status == PdfProcessingStatus::error;

    phase_->setText(look.phase);
    percent_->setText(percentText(state.progress));
    bar_->setTarget(state.progress, barShades(state.status));
    icons::setLabelIcon(statusIcon_, look.icon, kStatusIcon, look.color);
    statusIcon_->setProperty("iconColor", look.color);
    statusPhase_->setText(look.phase);
    const QString message = state.message.value_or(QString());
    statusMessage_->setText(message);
    statusMessage_->setVisible(!message.isEmpty());
    spinner_->setVisible(!finished);
    // An error without a message gets no box; the red status icon, the phase text and the buttons
    // still tell of it.
    errorBox_->setVisible(failed && state.errorMessage);
    errorText_->setText(state.errorMessage.value_or(QString()));

    retry_->setVisible(failed);
    finish_->setVisible(finished);
    finish_->setText(failed ? QStringLiteral("닫기") : QStringLiteral("완료"));
    finish_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 8px 16px; }")
                               .arg((failed ? kCloseGrey : colors::green).name()));
    // Comes after the visibility changes, since boxes and buttons just shown or hidden alter the
    // height the content needs.
    fitToContent();

    // An unfinished state re-arms the callback: error, error, uploading, completed gives one error
    // call and one completion call.
    if (!finished) {
        calledBack_ = false;
        return;
    }
    if (calledBack_)
        return;
    // Set before the timer fires, so a second end state arriving in between does not queue another
    // call.
    calledBack_ = true;
    // After the frame that shows the end, and never inside the notification.
    std::function<void()> callback = failed ? onError_ : onCompleted_;
    // The lambda holds its own copy of the callback, so running it does not depend on the dialog's
    // member. With `this` as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [callback] {
        if (callback)
            callback();
    });
}

} // namespace vantorel::pdfviewer
