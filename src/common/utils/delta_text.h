#pragma once

#include <QJsonArray>
#include <QString>

namespace vantorel::common {

// The preview of stored note content: its text inserts joined, every run of
// line breaks one space, trimmed; empty for content that is not operations.
QString deltaPreviewText(const QJsonArray& content);

} // namespace vantorel::common
