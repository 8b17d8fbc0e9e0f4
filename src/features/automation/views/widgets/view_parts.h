#pragma once

#include "common/theme/app_icons.h"

#include <QString>

class QColor;
class QDialog;
class QLabel;
class QToolButton;
class QWidget;

// Small pieces the automation dialogs and cards build alike.
namespace vantorel::automation {

// A label with its style sheet and object name; empty ones are left unset.
QLabel* styledLabel(const QString& text, QWidget* parent, const QString& css = {}, const QString& name = {});

// The same, wrapping its text.
QLabel* wrappedLabel(const QString& text, QWidget* parent, const QString& css = {}, const QString& name = {});

// A flat icon button of a card's top row.
QToolButton* cardIconButton(QWidget* parent, const QString& name, const QString& tip, common::icons::Glyph glyph,
                            const QColor& color, int iconSize);

// The close button of a dialog's header: it rejects `dialog`.
QToolButton* dialogCloseButton(QDialog* dialog, const QString& name, QWidget* parent);

} // namespace vantorel::automation
