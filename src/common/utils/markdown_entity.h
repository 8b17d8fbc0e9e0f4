#pragma once

#include <QString>
#include <md4c.h>

namespace vantorel {

// The character an HTML entity of Markdown text stands for ("&amp;",
// "&#44;", "&#x1F600;", "&copy;"); the entity as written when unknown.
QString decodeMarkdownEntity(const QString& entity);

// The text of an md4c attribute (a link's address, an image's source, a
// code block's language) with its entities decoded.
QString markdownAttributeText(const MD_ATTRIBUTE& attribute);

} // namespace vantorel
