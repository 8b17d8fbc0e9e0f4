#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace vantorel::calendar {

// The 30-bit hash of a text's UTF-16 code units; never 0.
quint32 textHash(const QString& text);
// The 25 colours of rows and projects.
const QList<QColor>& colorPalette();
// A user's row colour: the same wherever and whenever the application runs.
QColor colorForUser(const QString& userId);

} // namespace vantorel::calendar
