#pragma once

#include "common/web_search/web_search_types.h"

#include <QByteArray>
#include <QString>

namespace vantorel::common::web {

class HtmlNode;

// The main content of a page, read heuristically: page furniture removed, the
// candidate element with the best score (or the longest paragraphs) as text,
// the content element as Markdown with nested tables flattened. Throws
// WebSearchException (unwrapped) when less than 50 characters of text remain.
WebPageContent extractPageContent(const QString& url, const QString& html);

// The pieces of the extraction, for tests and the benchmark.
QString collectText(const HtmlNode& element);
int contentScore(const QString& text, const HtmlNode& element);
QString flattenNestedTable(const HtmlNode& table);

// A body as text: by the charset the server names, else the page's meta
// charset, else UTF-8. An unknown name falls to UTF-8 as well.
QString decodePage(const QByteArray& body, const QByteArray& contentType);

} // namespace vantorel::common::web
