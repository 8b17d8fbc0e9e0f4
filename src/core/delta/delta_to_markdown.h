#pragma once

#include "core/delta/delta.h"

#include <QString>

namespace vantorel {

// A note as Markdown, for models and documents built from notes. Headings,
// bold, italic, strike, inline code and links keep their syntax; underline,
// colours and tags become plain text. Lists ("- ", counted "1. ", check
// items "- [ ] "/"- [x] ") are indented by their parents' marker widths,
// quotes get "> ", consecutive code lines one fenced block, rules "---",
// images "![](src)". Note and canvas links give their title, PDF links their
// file name, tables a pipe table (first row as header); other embeds
// nothing. Text that would read as syntax is escaped. Blocks are separated
// by an empty line, items of one list are not. Linear in the note's size.
QString deltaToMarkdown(const Delta& document);

} // namespace vantorel
