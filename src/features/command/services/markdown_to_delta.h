#pragma once

#include "core/delta/delta.h"

#include <QString>

namespace vantorel {

// An answer's Markdown (CommonMark; raw HTML stays literal text) as a note
// document for inserting into the editor. Every block ends with "\n" and
// no empty lines come between blocks; a soft break is a space, a hard break
// a "\n". Headings carry "header" on their runs and their "\n"; emphasis,
// strong and inline code give "italic", "bold" and "code", in the order the
// elements open. Links keep "link" only for absolute http, https and mailto
// addresses. List items' "\n" carry "list" ("bullet"/"ordered") and, when
// nested, "indent"; quotes "blockquote"; code blocks "code-block" on each
// verbatim line. A rule is {"hr": ""}, an http(s) image {"image": src},
// another image its alt text. Throws vantorel::Error when md4c fails.
Delta markdownToDelta(const QString& markdown);

} // namespace vantorel
