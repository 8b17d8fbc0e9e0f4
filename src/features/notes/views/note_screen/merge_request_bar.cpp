/*
 * Builds a one-row notice with an icon, a wrapping message and a close button, and leaves what
 * closing does to the callback it is given.
 */
#include "features/notes/views/note_screen/merge_request_bar.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace vantorel::notes {

MergeRequestBar::MergeRequestBar(std::function<void()> onClose, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("mergeRequestBar"));
    // The id selector keeps the grey rounded ground on the bar itself, while the label and button
    // rules reach its children.
    setStyleSheet(QStringLiteral("#mergeRequestBar { background: %1; border-radius: 8px; }"
                                 "QLabel { color: white; background: transparent; font-size: 14px; }"
                                 "QToolButton { border: none; background: transparent; }")
                      .arg(common::themecolors::grey800.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    common::icons::setLabelIcon(icon, common::icons::material::info, 20, Qt::white);
    row->addWidget(icon);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("mergeRequestBarText"));
    text->setWordWrap(true);
    // Stretch 1 gives the text all spare width, which keeps the close button at the right edge.
    row->addWidget(text, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("mergeRequestBarClose"));
    close->setIcon(common::icons::icon(common::icons::material::close, Qt::white));
    close->setIconSize({18, 18});
    close->setCursor(Qt::PointingHandCursor);
    // The bar does not hide itself here, and onClose is called without a check, so it must hold a
    // callable.
    connect(close, &QToolButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
    row->addWidget(close);
}

} // namespace vantorel::notes
