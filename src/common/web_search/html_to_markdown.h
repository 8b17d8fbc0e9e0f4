#pragma once

#include <QString>

namespace vantorel::common::web {

class HtmlNode;

// HTML written as Markdown: ATX headings, "*" bullets, "```" fences, "*"
// emphasis, "**" strong text, inline links, GitHub tables; script, style,
// noscript and iframe are dropped. Blank-line runs are left to the caller.
QString htmlToMarkdown(const HtmlNode& element);

} // namespace vantorel::common::web
