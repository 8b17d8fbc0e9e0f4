/*
 * Draws the page shown when no note is open and plays its entrance. A single-shot timer calls
 * nextStep, which starts one animation and arms the timer for the next line; each animation feeds
 * its value to WelcomeLine::setProgress, and the repaint turns that into opacity and height. Lines
 * start at progress 0 and stay undrawn until their animation runs. A click on the last line goes
 * through its clicked signal to the onCreateNote callback.
 */
#include "features/notes/views/widgets/note_welcome_screen.h"

#include "common/theme/app_fonts.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace {

constexpr double slideShare = 0.3;
constexpr int linkPaddingX = 20;
constexpr int linkPaddingY = 12;

} // namespace

// Loads the application fonts before naming the family, so a line that builds its font from this
// name can find it.
QString NoteWelcomeScreen::handwritingFamily()
{
    common::loadAppFonts();
    return QStringLiteral("Caveat");
}

WelcomeLine::WelcomeLine(const QString& text, int pixelSize, int weight, QColor color, bool link, QWidget* parent)
    : QWidget(parent), text_(text), color_(std::move(color)), link_(link)
{
    font_.setFamilies({NoteWelcomeScreen::handwritingFamily()});
    font_.setPixelSize(pixelSize);
    font_.setWeight(QFont::Weight(weight));
    if (link_)
        setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The extra 4 px leave 2 px on each side of the text, which paintEvent counts in when it places
// the baseline. A link adds 40 px of width and 24 px of height as click area around its words.
QSize WelcomeLine::sizeHint() const
{
    const QFontMetrics metrics(font_);
    const QSize text(metrics.horizontalAdvance(text_) + 4, metrics.height() + 4);
    return link_ ? text + QSize(2 * linkPaddingX, 2 * linkPaddingY) : text;
}

void WelcomeLine::setProgress(double progress)
{
    progress_ = progress;
    update();
}

// Nothing is drawn at progress 0, but the line keeps its place in the layout, so the others do not
// jump when it appears.
void WelcomeLine::paintEvent(QPaintEvent*)
{
    if (progress_ <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(progress_);
    painter.setFont(font_);
    const QFontMetrics metrics(font_);
    const int padY = link_ ? linkPaddingY : 0;
    const int textWidth = metrics.horizontalAdvance(text_);
    const double x = (width() - textWidth) / 2.0;
    // The last term is the slide: with a font height of 40 px the text sits 12 px low at progress
    // 0, 6 px low at 0.5 and at its resting place at 1.
    const double y = padY + metrics.ascent() + 2 + slideShare * metrics.height() * (1.0 - progress_);
    painter.setPen(color_);
    painter.drawText(QPointF(x, y), text_);
    if (link_) {
        QPen dots(common::palette::notesSecondaryText, 1.5, Qt::DotLine);
        painter.setPen(dots);
        // Measured from the sliding baseline, so the dots rise with the text.
        const double under = y + metrics.descent() / 2.0 + 1;
        painter.drawLine(QPointF(x, under), QPointF(x + textWidth, under));
    }
}

void WelcomeLine::mouseReleaseEvent(QMouseEvent* event)
{
    if (link_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

NoteWelcomeScreen::NoteWelcomeScreen(std::function<void()> onCreateNote, QWidget* parent)
    : QWidget(parent), onCreateNote_(std::move(onCreateNote))
{
    setObjectName(QStringLiteral("noteWelcomeScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addStretch(1);
    lines_[0] = new WelcomeLine(QStringLiteral("Hello Vantorel"), 92, 700, common::palette::notesPrimaryText, false, content);
    lines_[1] = new WelcomeLine(QStringLiteral("Start capturing your thoughts"), 32, 600, common::palette::notesSecondaryText, false,
                                content);
    lines_[2] = new WelcomeLine(QStringLiteral("Create a new note to begin →"), 28, 500, common::themecolors::blue, true,
                                content);
    lines_[0]->setObjectName(QStringLiteral("welcomeTitle"));
    lines_[1]->setObjectName(QStringLiteral("welcomeSubtitle"));
    lines_[2]->setObjectName(QStringLiteral("welcomeCreateNote"));
    column->addWidget(lines_[0]);
    column->addSpacing(4);
    column->addWidget(lines_[1]);
    column->addSpacing(8);
    // The alignment keeps the link at its hinted width. Without it the line would stretch across
    // the column and clicks far from the words would count.
    column->addWidget(lines_[2], 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    connect(lines_[2], &WelcomeLine::clicked, this, [this] {
        if (onCreateNote_)
            onCreateNote_();
    });

    for (int i = 0; i < 3; ++i) {
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(lineMs);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // OutCubic moves fast and then settles: halfway through the 800 ms, progress is already
        // 0.875.
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, lines_[i],
                [line = lines_[i]](const QVariant& value) { line->setProgress(value.toDouble()); });
        animations_[i] = animation;
    }
    // Single-shot, because nextStep rearms the timer itself with a different delay than the first
    // one.
    sequence_.setSingleShot(true);
    connect(&sequence_, &QTimer::timeout, this, &NoteWelcomeScreen::nextStep);
    // The delay runs from construction, so the page has to be visible when it ends for the first
    // line to start.
    sequence_.start(firstDelayMs);
}

// The lines start at 500, 700 and 900 ms and overlap, the last one finishing at about 1700 ms.
// Returning early leaves the timer unarmed, so lines not yet started stay undrawn.
void NoteWelcomeScreen::nextStep()
{
    if (!isVisible())
        return; // the page went: the sequence ends here
    animations_[started_]->start();
    // After the third start the timer is not armed again, which keeps started_ from indexing past
    // the array.
    if (++started_ < 3)
        sequence_.start(nextDelayMs);
}

} // namespace vantorel::notes
