/*
 * Builds the parts that chat dialogs are put together from: the fixed-size frame, a scrolling
 * list, clamped text and tappable cards. The frame returns the column below its divider; that
 * column, or a layout placed inside it, goes to addScrollingList(), which returns the layout for
 * the rows. Widgets start without a parent and get one when they join a layout or the dialog, so
 * the caller has to place the cards and labels it receives.
 */
#include "features/command/views/chat/chat_dialog_frame.h"

#include "common/theme/app_theme.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/clamped_label.h"
#include "common/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;

QVBoxLayout* buildChatDialogFrame(common::AppDialog* dialog, const ChatDialogLook& look)
{
    dialog->setObjectName(look.objectName);
    dialog->setCardColor(look.card);
    dialog->setCornerRadius(common::AppDialog::defaultCornerRadius);
    // The header brings its own margins, and without padding the divider can run the full width of
    // the card.
    dialog->setPadding(0);
    dialog->resizeCard(look.size);
    // Minimum and maximum are both the wanted size, which leaves the card nothing to grow or
    // shrink by.
    dialog->setCardMinimumSize(look.size);
    dialog->setCardMaximumSize(look.size);

    auto* body = new QWidget;
    body->setObjectName(look.objectName + QStringLiteral("Body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 12, 16);
    header->setSpacing(10);
    auto* icon = new QLabel;
    icons::setLabelIcon(icon, look.icon, 22, look.iconColor);
    header->addWidget(icon);
    auto* title = new common::ElidedLabel(look.title);
    title->setObjectName(look.objectName + QStringLiteral("Title"));
    QFont font = title->font();
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(look.text.name()));
    // The stretch gives the title all spare width, which keeps the close button at the right edge.
    header->addWidget(title, 1);
    auto* close = new QToolButton;
    close->setObjectName(look.objectName + QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QStringLiteral("닫기"));
    close->setIcon(icons::icon(icons::material::close, look.text));
    close->setIconSize({20, 20});
    // Closing this way ends the dialog as rejected, the same result as a cancel.
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(look.divider.name(QColor::HexArgb)));
    column->addWidget(divider);

    // The column belongs to the body's layout, so what callers add to it after this still appears
    // in the dialog.
    dialog->setBody(body);
    return column;
}

QVBoxLayout* addScrollingList(QVBoxLayout* column, const QString& objectName, const QColor& background, int spacing)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* list = new QWidget;
    list->setObjectName(objectName);
    // The name in the selector keeps the background off the rows inside. HexArgb keeps the alpha:
    // Qt::transparent becomes #00000000, whereas plain name() would give #000000, an opaque black.
    list->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; }").arg(objectName, background.name(QColor::HexArgb)));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    // The list has its layout before it is handed over, as QScrollArea requires; rows added later
    // still resize it because the area is widget-resizable.
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return rows;
}

common::ClampedLabel* clampedText(const QString& text, int lines, int pixelSize, const QColor& color, bool bold)
{
    auto* label = new common::ClampedLabel(text, lines);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    // The colour goes in through the palette, so a style sheet that sets a text colour on the
    // label would override it.
    QPalette look = label->palette();
    look.setColor(QPalette::WindowText, color);
    label->setPalette(look);
    return label;
}

SourceCard sourceCard(std::function<void()> onTap, const QString& objectName, icons::Glyph icon, int iconSize, int textSpacing)
{
    auto* card = new TappableCard(std::move(onTap));
    card->setObjectName(objectName);
    // QLabel is itself a QFrame, so without the object name in the selector the border and
    // background would be drawn around the labels inside the card too.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                            .arg(objectName, common::themecolors::grey50.name(), common::themecolors::grey300.name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* glyph = new QLabel;
    icons::setLabelIcon(glyph, icon, iconSize, common::themecolors::blue);
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(textSpacing);
    row->addLayout(text, 1);
    return {card, text};
}

TappableCard::TappableCard(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void TappableCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A release can arrive here after the pointer was dragged off the card; the rect check makes
    // that no tap. Without a callback the event takes the normal QFrame path.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
        event->accept();
        // The card may go with the dialog that the tap closes.
        const auto onTap = onTap_;
        // The local copy keeps the callable alive even if the call deletes this card, and nothing
        // after the call may touch a member.
        onTap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace vantorel::command
