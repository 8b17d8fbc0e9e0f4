#pragma once

#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QColor>
#include <QString>

class QLineEdit;
class QWidget;

namespace vantorel::notes {

// How a search field on the workspace's dark panels looks.
struct DarkSearchFieldLook {
    QString background = common::palette::notesDarkField.name();
    QString border = QStringLiteral("none");
    int radius = 8;
    int padding = 8;
    QColor iconColor = common::themecolors::grey;
    bool clearButton = true;
};

// A search field with white text, a search glyph at its start and, unless
// told otherwise, a clear button at its end.
QLineEdit* darkSearchField(const QString& objectName, const QString& placeholder, QWidget* parent,
                           const DarkSearchFieldLook& look = {});

} // namespace vantorel::notes
