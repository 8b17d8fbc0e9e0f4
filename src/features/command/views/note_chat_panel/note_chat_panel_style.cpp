/*
 * Supplies the light panel's tinted colours, style sheet colour values and flat icon buttons; the
 * style sheet text comes from space_style, so the two looks share one colour format.
 */
#include "features/command/views/note_chat_panel/note_chat_panel_style.h"

#include "features/command/views/widgets/space_style.h"

#include <QToolButton>

namespace vantorel::command::note_chat_style {

// Replaces the alpha rather than scaling it; taking a copy leaves the shared colour constants
// unchanged.
QColor at(QColor color, double opacity)
{
    color.setAlphaF(opacity);
    return color;
}

QString css(const QColor& color) { return space_style::css(color); }

QToolButton* iconButton(common::icons::Glyph glyph, const QColor& color, const QString& tooltip, const QString& objectName, int size)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(common::icons::icon(glyph, color));
    button->setIconSize({size, size});
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace vantorel::command::note_chat_style
