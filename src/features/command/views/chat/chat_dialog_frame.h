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

// A card of a list that calls onTap when clicked (released over it with the left button).
class TappableCard : public QFrame {
    Q_OBJECT
public:
    explicit TappableCard(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
};

} // namespace vantorel::command
