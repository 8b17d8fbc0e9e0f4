#pragma once

#include <QString>

namespace vantorel {

// The character an HTML entity of Markdown text stands for ("&amp;",
// "&#44;", "&#x1F600;", "&copy;"); the entity as written when unknown.
QString decodeMarkdownEntity(const QString& entity);

} // namespace vantorel
