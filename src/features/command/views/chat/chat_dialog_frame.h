#pragma once

#include "common/theme/app_icons.h"

#include <QColor>
#include <QFrame>
#include <QSize>
#include <QString>
#include <functional>

class QVBoxLayout;

namespace vantorel::common {
class AppDialog;
class ClampedLabel;
}

namespace vantorel::command {

// The frame the chat's source and history dialogs share: a card of a fixed
// size and colour, corner radius 16, whose body is a header (icon, title,
// close button), a divider and whatever follows in the returned column.
struct ChatDialogLook {
    QSize size;
    QColor card;
    QColor text;
    QColor divider;
    common::icons::Glyph icon;
    QColor iconColor;
    QString title;
    QString objectName; // of the dialog; its parts take it as a prefix
};
QVBoxLayout* buildChatDialogFrame(common::AppDialog* dialog, const ChatDialogLook& look);

// A scrolling list below the frame's header: the layout its rows go in.
QVBoxLayout* addScrollingList(QVBoxLayout* column, const QString& objectName, const QColor& background, int spacing);

// Text cut to `lines` lines in a size, colour and weight.
common::ClampedLabel* clampedText(const QString& text, int lines, int pixelSize, const QColor& color, bool bold);

// A card of a list that calls onTap when clicked (released over it with the left button).
class TappableCard : public QFrame {
public:
    explicit TappableCard(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
};

// A light card of the source dialogs: an icon at the top left and a column
// for its texts.
struct SourceCard {
    TappableCard* card;
    QVBoxLayout* text;
};
SourceCard sourceCard(std::function<void()> onTap, const QString& objectName, common::icons::Glyph icon, int iconSize, int textSpacing);

} // namespace vantorel::command
