/*
 * Turns a look's colours, sizes and clear-button flag into one styled line edit with a leading
 * search icon.
 */
#include "features/notes/views/widgets/dark_search_field.h"

#include "common/theme/app_icons.h"

#include <QLineEdit>

namespace vantorel::notes {

QLineEdit* darkSearchField(const QString& objectName, const QString& placeholder, QWidget* parent,
                           const DarkSearchFieldLook& look)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    field->addAction(common::icons::icon(common::icons::material::search, look.iconColor), QLineEdit::LeadingPosition);
    field->setClearButtonEnabled(look.clearButton);
    // The later arg calls fill the lowest marker left, so radius must come before padding; the
    // default look ends as "border-radius: 8px; padding: 8px".
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; border: %2; border-radius: %3px;"
                                        " padding: %4px; }")
                             .arg(look.background, look.border)
                             .arg(look.radius)
                             .arg(look.padding));
    return field;
}

} // namespace vantorel::notes
