/*
 * Paints the clickable source pills under an answer and decides which of the shared ones an answer
 * gets. addSharedPills() tests the entry with hasReferencedNotes() and hasWebSources(), copies the
 * matching data into a click handler and hands it to addPill(), which every pill passes through.
 * The row's flow layout then places each pill at the fixed size its sizeHint() reports. sizeHint()
 * and paintEvent() share the same padding and gap constants, so a change to the pill's geometry
 * has to be made in both.
 */
#include "features/command/views/chat/source_pills.h"

#include "common/theme/app_theme.h"
#include "common/widgets/flow_layout.h"
#include "features/command/view_models/chat/chat_entry.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

constexpr int radius = 20;
constexpr int glyphSize = 12;
constexpr int iconGap = 6;
constexpr int labelSize = 11;
constexpr int padX = 12;
constexpr int padY = 6;
constexpr int rowGap = 8;

QColor at(QColor color, qreal opacity)
{
    // The colour came in by value, so the caller's colour keeps its own opacity.
    color.setAlphaF(opacity);
    return color;
}

QFont pillFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(labelSize);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

SourcePill::SourcePill(const QColor& color, const icons::Glyph& icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), color_(color), icon_(icon)
{
    setObjectName(QStringLiteral("sourcePill"));
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // The font is set on the widget itself, so that measuring in sizeHint() and drawing in
    // paintEvent() use the same one.
    setFont(pillFont(font()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SourcePill::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int height = std::max(metrics.height(), glyphSize) + 2 * padY;
    // A label 60 wide and 14 high gives 12 + 12 + 6 + 60 + 12 = 102 by 14 + 12 = 26.
    return {padX + glyphSize + iconGap + metrics.horizontalAdvance(text()) + padX, height};
}

void SourcePill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-px border on whole pixels and keeps it from being cut off
    // at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The radius is capped at half the height: a pill 26 high has a box of 25 and so corners of
    // 12.5, which makes its ends fully round.
    const qreal corner = std::min<qreal>(radius, box.height() / 2);
    // A pressed or hovered pill darkens its fill a little, as a ripple would.
    const qreal fill = isDown() ? 0.2 : hovered_ ? 0.15 : 0.1;
    painter.setPen(QPen(at(color_, 0.3), 1));
    painter.setBrush(at(color_, fill));
    painter.drawRoundedRect(box, corner, corner);
    // The glyph is rendered for the screen's pixel ratio, so it stays sharp on high-density
    // displays.
    const QPixmap glyph = icons::pixmap(icon_, glyphSize, color_, devicePixelRatioF());
    const int iconTop = (height() - glyphSize) / 2;
    painter.drawPixmap(QRect(padX, iconTop, glyphSize, glyphSize), glyph);
    painter.setPen(at(color_, 0.8));
    painter.setFont(font());
    const QRect textBox(padX + glyphSize + iconGap, 0, width() - padX - glyphSize - iconGap, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
}

void SourcePill::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SourcePill::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

SourcePillRow::SourcePillRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sourcePillRow"));
    auto* flow = new common::FlowLayout(this, rowGap);
    flow->setContentsMargins(0, 0, 0, 0);
}

SourcePill* SourcePillRow::addPill(const QColor& color, const icons::Glyph& icon, const QString& label, std::function<void()> onTap)
{
    auto* pill = new SourcePill(color, icon, label, this);
    // An empty onTap is allowed: the pill still shows and its click does nothing.
    connect(pill, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    layout()->addWidget(pill);
    return pill;
}

void SourcePillRow::addSharedPills(const ChatEntry& entry, SharedPillActions actions)
{
    if (hasReferencedNotes(entry)) {
        // The handler keeps its own copy of the response, so the pill opens what the entry held
        // when the row was built, even after the entry changes or goes. The dereference relies on
        // the check just above.
        const notes::ChatResponseWithNotes item = *entry.notes();
        SourcePill* pill = addPill(colors::blue, icons::material::description, referencedNotesLabel(int(item.notes.size())),
                                   [open = actions.openNotes, item] { if (open) open(item); });
        // The shared pills replace the general object name, so each can be found by its own.
        pill->setObjectName(QStringLiteral("referencedNotesPill"));
    }
    if (hasWebSources(entry)) {
        const common::ai::ChatResponse urls = *entry.urls();
        SourcePill* pill = addPill(colors::blue, icons::material::language, QStringLiteral("출처 확인하기"),
                                   [open = actions.openSources, urls] { if (open) open(urls); });
        pill->setObjectName(QStringLiteral("webSourcesPill"));
    }
}

int SourcePillRow::pillCount() const { return layout()->count(); }

bool hasReferencedNotes(const ChatEntry& entry)
{
    const std::optional<notes::ChatResponseWithNotes> item = entry.notes();
    return item && !item->notes.isEmpty();
}

bool hasWebSources(const ChatEntry& entry)
{
    const std::optional<common::ai::ChatResponse> urls = entry.urls();
    // One filled list is enough; data with both lists empty gets no pill.
    return urls && (!urls->referencedUrls.isEmpty() || !urls->searchResultUrls.isEmpty());
}

QString referencedNotesLabel(int count) { return QStringLiteral("참조된 노트 %1개").arg(count); }

} // namespace vantorel::command
