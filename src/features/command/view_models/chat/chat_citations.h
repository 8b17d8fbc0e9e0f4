#pragma once

#include "common/ai_services/chat_response.h"
#include "common/ai_services/perplexity_service.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vantorel::command {

// A short readable title of an address: the host without "www.", then " - "
// and up to three path segments that are neither numbers nor page files
// ("news/tech" of "/news/2024/tech/story.html"); an address that does not
// parse is its own title.
QString extractTitleFromUrl(const QString& url);

// The pages of a web-grounded answer: each citation, in order, with the
// search result of its address (the later of two with one address) or, without
// one, the title `untitled` gives it and an empty snippet.
common::ai::ChatResponse citationsToUrls(const QStringList& citations,
                                         const QList<common::ai::PerplexitySearchResult>& results,
                                         const std::function<QString(const QString&)>& untitled);

// An answer's article citations ("[🔗 title, [기사 링크](address)") as link
// pills labelled by the address's site ("[🔗 site](address)"), unless the
// answer already holds a link pill, when it stays as it is.
QString rewriteArticleCitations(const QString& text);

} // namespace vantorel::command
