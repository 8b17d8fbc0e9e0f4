/*
 * Draws a two-position switch and animates it, while leaving the decision to switch to its owner.
 * A tap only travels from the track through onTap; nothing here flips public_ until the owner
 * calls setPublic(). That call starts the knob's slide and updates the icon, label and colours
 * through applyLook(). The track keeps no state of its own and reads public_ and knob_ through
 * functions each time it paints, so a change to either needs an update() of the track to become
 * visible.
 */
#include "features/command/views/chat/public_private_toggle.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace vantorel::command {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

constexpr QSize trackSize{32, 18};
constexpr int knobMargin = 2;

// The track with its knob at a place between 0 (left) and 1 (right).
class ScopeTrack : public QWidget {
public:
    ScopeTrack(std::function<bool()> isPublic, std::function<qreal()> knob, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), isPublic_(std::move(isPublic)), knob_(std::move(knob)), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("scopeSwitchTrack"));
        setFixedSize(trackSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isPublic_() ? colors::green : colors::grey400);
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        const int diameter = height() - 2 * knobMargin;
        // With the 32 by 18 track and a margin of 2, the knob is 14 wide and travels 14, so its
        // left edge runs from x = 2 at place 0 to x = 16 at place 1.
        const qreal travel = width() - 2 * knobMargin - diameter;
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(knobMargin + travel * knob_(), knobMargin, diameter, diameter));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must still lie inside the track, so dragging off before letting go cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<bool()> isPublic_;
    std::function<qreal()> knob_;
    std::function<void()> onTap_;
};

} // namespace

// The knob starts at the end that matches isPublic, so a new switch appears settled and does not
// slide in.
PublicPrivateToggle::PublicPrivateToggle(bool isPublic, QString privateLabel, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), public_(isPublic), privateLabel_(std::move(privateLabel)), onTap_(std::move(onTap)), knob_(isPublic ? 1.0 : 0.0)
{
    setObjectName(QStringLiteral("scopeSwitch"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#scopeSwitch { background: %1; border-radius: 12px; }").arg(colors::grey200.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 6, 3);
    row->setSpacing(4);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("scopeSwitchIcon"));
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("scopeSwitchLabel"));
    QFont font = label_->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    label_->setFont(font);
    track_ = new ScopeTrack([this] { return public_; }, [this] { return knob_; }, [this] { if (onTap_) onTap_(); }, this);
    row->addWidget(icon_);
    row->addWidget(label_);
    row->addWidget(track_);
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(slideMs);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knob_ = value.toReal();
        track_->update();
    });
    applyLook();
}

void PublicPrivateToggle::setPublic(bool isPublic)
{
    // Setting the current value again returns here, so an owner may call this on every rebuild
    // without restarting a slide.
    if (isPublic == public_)
        return;
    public_ = isPublic;
    slide_->stop();
    // The slide starts from where the knob is now. Reversed midway at 0.4, it runs from 0.4 back
    // to 0 without a jump, still over the full duration.
    slide_->setStartValue(knob_);
    slide_->setEndValue(isPublic ? 1.0 : 0.0);
    slide_->start();
    applyLook();
}

QString PublicPrivateToggle::labelText() const { return public_ ? QStringLiteral("전체") : privateLabel_; }

void PublicPrivateToggle::applyLook()
{
    const QColor color = public_ ? colors::green : colors::blue;
    icons::setLabelIcon(icon_, public_ ? icons::material::publicIcon : icons::material::person, 14, color);
    label_->setText(labelText());
    label_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    // The track's colour depends on public_, so it is repainted here at once; the slide's own
    // updates only move the knob.
    track_->update();
}

} // namespace vantorel::command
