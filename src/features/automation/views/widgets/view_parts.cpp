/*
 * Builds the labels and flat icon buttons that the automation views share. Each function returns a
 * new widget owned by the parent it was given; with a null parent, the caller must place or delete
 * it.
 */
#include "features/automation/views/widgets/view_parts.h"

#include "features/automation/views/automation_style.h"

#include <QDialog>
#include <QLabel>
#include <QToolButton>

namespace vantorel::automation {

namespace icons = common::icons;

QLabel* styledLabel(const QString& text, QWidget* parent, const QString& css, const QString& name)
{
    auto* label = new QLabel(text, parent);
    if (!css.isEmpty())
        label->setStyleSheet(css);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// Differs from styledLabel only in word wrap, so its handling of empty css and name applies here
// too.
QLabel* wrappedLabel(const QString& text, QWidget* parent, const QString& css, const QString& name)
{
    QLabel* label = styledLabel(text, parent, css, name);
    label->setWordWrap(true);
    return label;
}

QToolButton* cardIconButton(QWidget* parent, const QString& name, const QString& tip, common::icons::Glyph glyph,
                            const QColor& color, int iconSize)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setIcon(icons::icon(glyph, color));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    return button;
}

QToolButton* dialogCloseButton(QDialog* dialog, const QString& name, QWidget* parent)
{
    auto* close = new QToolButton(parent);
    close->setObjectName(name);
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(icons::icon(icons::material::close, style::grey800));
    close->setAutoRaise(true);
    // The dialog is the receiver, so the connection ends with it. Closing this way counts as a
    // rejection, so code waiting for Accepted treats it as a cancel.
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    return close;
}

} // namespace vantorel::automation
