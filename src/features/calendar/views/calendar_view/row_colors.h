#pragma once

#include "core/text.h"

#include <QColor>
#include <QList>
#include <QString>

namespace vantorel::calendar {

using text::textHash;
// The 25 colours of rows and projects.
const QList<QColor>& colorPalette();
// A user's row colour: the same wherever and whenever the application runs.
QColor colorForUser(const QString& userId);

} // namespace vantorel::calendar
