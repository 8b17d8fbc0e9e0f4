/*
 * Paints a note's sharing type as a coloured pill and offers the other types in a popup menu. A
 * pick only emits chosen(); the look changes when setType() is called, which starts a colour and a
 * fade animation. Their ticks write fill_ and shown_ and ask for a repaint, and paintEvent() draws
 * from these two and type_. sizeHint() and paintEvent() use the same paddings and must be changed
 * together.
 */
#include "features/notes/views/note_screen/note_sharing_pill.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace vantorel::notes {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

constexpr int kAnimationMs = 200;
const SharingType kTypes[] = {SharingType::Private, SharingType::OnlyMembers, SharingType::Public};

QColor fillOf(SharingType type)
{
    return type == SharingType::Private ? colors::grey : colors::lightBlue;
}

icons::Glyph glyphOf(SharingType type)
{
    switch (type) {
    case SharingType::OnlyMembers:
        return icons::material::groups;
    case SharingType::Public:
        return icons::material::publicIcon;
    case SharingType::Private:
        // Private leaves the switch for the return below, which also covers a value outside the
        // enum.
        break;
    }
    return icons::material::lock;
}

QFont labelFont(const QFont& base, qreal scale)
{
    QFont font = base;
    // A scale of 1.2 gives 16.8, rounded to 17 pixels.
    font.setPixelSize(qRound(14 * scale));
    font.setBold(true);
    return font;
}

} // namespace

NoteSharingPill::NoteSharingPill(SharingType type, qreal scale, QWidget* parent)
    : QWidget(parent), type_(type), scale_(scale), fill_(fillOf(type)), colour_(new QVariantAnimation(this)),
      fade_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("sharingTypeSelector"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(label(type));
    for (QVariantAnimation* a : {colour_, fade_}) {
        a->setDuration(kAnimationMs);
        a->setEasingCurve(QEasingCurve::InOutCubic);
    }
    connect(colour_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        fill_ = v.value<QColor>();
        update();
    });
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toReal();
        update();
    });
}

QString NoteSharingPill::label(SharingType type)
{
    switch (type) {
    case SharingType::OnlyMembers:
        return QStringLiteral("Only Members");
    case SharingType::Public:
        return QStringLiteral("Public");
    case SharingType::Private:
        break;
    }
    return QStringLiteral("Private");
}

void NoteSharingPill::setType(SharingType type)
{
    // Setting the same type again must not restart the fade.
    if (type == type_)
        return;
    type_ = type;
    setToolTip(label(type));
    colour_->stop();
    // Starting from the colour now on screen lets a change in mid-animation go on without a jump.
    colour_->setStartValue(fill_);
    colour_->setEndValue(fillOf(type));
    colour_->start();
    fade_->stop();
    // The icon and label already belong to the new type, so they start from nothing rather than
    // from the old fade's value.
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->start();
    // The label's width differs by type, so the layout has to ask for sizeHint() again.
    updateGeometry();
}

QSize NoteSharingPill::sizeHint() const
{
    const QFontMetrics fm(labelFont(font(), scale_));
    const int icon = qRound(16 * scale_);
    // At scale 1 the fixed parts add up to 62, so a label of 50 gives 112; a very short one is
    // raised to the minimum of 70.
    const int width = 12 + icon + 6 + fm.horizontalAdvance(label(type_)) + 4 + icon + 8;
    return {std::max(width, qRound(70 * scale_)), std::max(fm.height() + 12, qRound(32 * scale_))};
}

void NoteSharingPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    const qreal radius = 16 * scale_;
    p.drawRoundedRect(rect(), radius, radius);

    const int icon = qRound(16 * scale_);
    const qreal dpr = devicePixelRatioF();
    // The icon grows in, the label fades in.
    const int grown = std::max(1, qRound(icon * shown_));
    const int y = (height() - icon) / 2;
    // Half-way in, a 16 pixel icon is drawn 8 wide and moved by 4, so it grows from its centre.
    p.drawPixmap(QRect(12 + (icon - grown) / 2, y + (icon - grown) / 2, grown, grown),
                 icons::pixmap(glyphOf(type_), icon, Qt::white, dpr));
    // Only the label is drawn with this opacity; it is set back before the arrow, which doesn't
    // fade.
    p.setOpacity(shown_);
    p.setPen(Qt::white);
    p.setFont(labelFont(font(), scale_));
    // In a pill 112 wide the text starts at 34 and gets 112 - 34 - 16 - 8 = 54: the label of 50
    // and the gap of 4 before the arrow.
    const QRect text(12 + icon + 6, 0, width() - (12 + icon + 6) - icon - 8, height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label(type_));
    p.setOpacity(1.0);
    p.drawPixmap(QRect(width() - icon - 8, y, icon, icon),
                 icons::pixmap(icons::material::arrowDropDown, icon, Qt::white, dpr));
}

void NoteSharingPill::mouseReleaseEvent(QMouseEvent* event)
{
    // The release has to land on the pill, so dragging off it before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openMenu();
}

void NoteSharingPill::openMenu()
{
    // A closed menu is kept until the next opening and goes here; on the first opening menu_ is
    // null, which delete ignores.
    delete menu_;
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("sharingTypeMenu"));
    menu_->setStyleSheet(QStringLiteral("QMenu { background: %1; padding: 4px 0; }"
                                        "QMenu::item { color: white; padding: 0 20px 0 12px; height: 48px; }"
                                        "QMenu::item:selected { background: %2; }")
                             .arg(common::palette::notesDarkPanel.name(QColor::HexArgb),
                                  common::palette::notesMenuHover.name(QColor::HexArgb)));
    QFont normal = menu_->font();
    // Bold is cleared for the menu first, so that only the current type's entry stands out.
    normal.setBold(false);
    menu_->setFont(normal);
    for (const SharingType t : kTypes) {
        const bool current = t == type_;
        QAction* action = menu_->addAction(icons::icon(glyphOf(t), current ? colors::blue : colors::grey), label(t));
        action->setObjectName(QStringLiteral("sharingType:") + sharingTypeText(t));
        QFont f = normal;
        f.setBold(current);
        action->setFont(f);
        // The current type's entry emits as well, so a receiver can get the type the note already
        // has.
        connect(action, &QAction::triggered, this, [this, t] { emit chosen(t); });
    }
    // popup() returns at once, with the menu's corner at the pill's lower left; the pick arrives
    // later through the actions.
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace vantorel::notes
