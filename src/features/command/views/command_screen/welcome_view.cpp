/*
 * Shows a centred logo, greeting and subtitle that scale with the window and can fade in while
 * rising into place. The three labels sit in one column widget, which is positioned by hand so
 * that the animation can shift it. Sizes come from the window size passed to setWindowSize(),
 * while the position comes from this widget's own size and the fade progress. Whatever changes one
 * of these ends in placeColumn().
 */
#include "features/command/views/command_screen/welcome_view.h"

#include "common/theme/app_fonts.h"
#include "common/theme/app_theme.h"
#include "platform/app_paths/assets_dir.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace vantorel::command {

namespace {

constexpr int fadeMs = 1500;
constexpr int fadeDrop = 30;
constexpr int textPadding = 40;
constexpr double greetingSize = 36;
constexpr double subtitleSize = 22;

QFont textFont(double pixelSize, int weight, double letterSpacing)
{
    QFont font = common::appFont();
    // Rounds to the nearest pixel, so 36 x 0.7 = 25.2 becomes 25. The lower bound is there because
    // Qt takes only pixel sizes above zero.
    font.setPixelSize(std::max(1, int(pixelSize + 0.5)));
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

} // namespace

WelcomeView::WelcomeView(QWidget* parent)
    : QWidget(parent), column_(new QWidget(this)), opacity_(new QGraphicsOpacityEffect(column_)),
      fade_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("welcomeView"));
    auto* layout = new QVBoxLayout(column_);
    layout->setContentsMargins(textPadding, 0, textPadding, 0);
    layout->setSpacing(0);
    logo_ = new QLabel(column_);
    logo_->setObjectName(QStringLiteral("welcomeLogo"));
    logo_->setAlignment(Qt::AlignCenter);
    greeting_ = new QLabel(column_);
    greeting_->setObjectName(QStringLiteral("welcomeGreeting"));
    greeting_->setAlignment(Qt::AlignCenter);
    greeting_->setWordWrap(true);
    subtitle_ = new QLabel(QStringLiteral("오늘은 무엇을 도와드릴까요?"), column_);
    subtitle_->setObjectName(QStringLiteral("welcomeSubtitle"));
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    for (QLabel* label : {greeting_, subtitle_})
        label->setStyleSheet(QStringLiteral("color: %1;").arg(common::themecolors::grey900.name()));
    layout->addWidget(logo_, 0, Qt::AlignHCenter);
    layout->addSpacing(30);
    layout->addWidget(greeting_);
    layout->addSpacing(5);
    layout->addWidget(subtitle_);
    // One effect on the column fades logo and texts together.
    column_->setGraphicsEffect(opacity_);

    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setDuration(fadeMs);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    // Each step drives opacity and position from the same value: at 0.5 the column is half opaque
    // and 15 pixels below its resting place.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        opacity_->setOpacity(progress_);
        placeColumn();
    });
    setUserName({});
}

void WelcomeView::setUserName(const QString& name)
{
    greeting_->setText(name + QStringLiteral("님 안녕하세요!"));
    // A longer name may wrap onto another line and change the column's height, so it is centred
    // again.
    placeColumn();
}

QString WelcomeView::greeting() const { return greeting_->text(); }

qreal WelcomeView::opacity() const { return opacity_->opacity(); }

bool WelcomeView::isFading() const { return fade_->state() == QAbstractAnimation::Running; }

// Averages the width and height ratios against 1920 x 1080, then limits the result. 1280 x 720
// gives 0.67 and is raised to 0.7; 3840 x 2160 gives 2 and is cut to 1.5.
double WelcomeView::responsiveFactor(QSize window)
{
    return std::clamp((window.width() / 1920.0 + window.height() / 1080.0) / 2, 0.7, 1.5);
}

void WelcomeView::setWindowSize(QSize size)
{
    // Saves loading and scaling the logo again when the size is unchanged.
    if (size == window_)
        return;
    window_ = size;
    applySizes();
}

void WelcomeView::playFadeIn()
{
    // Stopping first lets a fade in progress start over. The first frame is set by hand, so the
    // column is invisible and lowered before the animation's first step.
    fade_->stop();
    progress_ = 0;
    opacity_->setOpacity(0);
    placeColumn();
    fade_->start();
}

void WelcomeView::applySizes()
{
    const double f = responsiveFactor(window_);
    // A fifth of the shorter side, kept within 100 to 200: 1280 x 720 gives 144.
    const int side = std::clamp(int(0.2 * std::min(window_.width(), window_.height())), 100, 200);
    const QPixmap logo(QDir(platform::assetsDir()).filePath(QStringLiteral("icon/Vantorel_logo.png")));
    logo_->setFixedSize(side, side);
    // If the image cannot be loaded, the label still keeps its square and the texts stay where
    // they would be.
    if (!logo.isNull()) {
        // Scaled in device pixels and then tagged with the ratio to stay sharp: a side of 144 at
        // ratio 2 uses up to 288 pixels but takes 144 in the layout.
        QPixmap fitted = logo.scaled(QSize(side, side) * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        fitted.setDevicePixelRatio(devicePixelRatioF());
        logo_->setPixmap(fitted);
    }
    greeting_->setFont(textFont(greetingSize * f, QFont::Bold, -0.5));
    subtitle_->setFont(textFont(subtitleSize * f, QFont::Normal, -0.2));
    placeColumn();
}

void WelcomeView::placeColumn()
{
    const int columnWidth = width();
    // Wrapped labels make the height depend on the width; the size hint serves when the layout
    // reports no such height.
    const int columnHeight = column_->layout()->heightForWidth(columnWidth) > 0 ? column_->layout()->heightForWidth(columnWidth)
                                                                               : column_->sizeHint().height();
    // With a height of 800 and a column of 300 the top is 280 at the start of a fade and 250 at
    // its end.
    const int top = (height() - columnHeight) / 2 + int((1.0 - progress_) * fadeDrop);
    column_->setGeometry(0, top, columnWidth, columnHeight);
}

void WelcomeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeColumn();
}

} // namespace vantorel::command
