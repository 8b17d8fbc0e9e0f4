#pragma once

#include "core/error.h"

#include <QJsonObject>
#include <QString>

namespace vantorel::common::web {

// One hit of a web search. Two hits are equal when their addresses are.
struct WebSearchResult {
    QString title;
    QString url;
    QString snippet;

    bool operator==(const WebSearchResult& other) const { return url == other.url; }

    // One result object of the hosted search service: "title"/"name", "url"/"link",
    // "snippet"/"description". A non-boolean "is_wiki" or "is_news" throws.
    static WebSearchResult fromJson(const QJsonObject& object);
};

// One fetched page: the address asked for, its title, main text and Markdown.
struct WebPageContent {
    QString url;
    QString title;
    QString content;
    QString markdown;
    bool operator==(const WebPageContent&) const = default;
};

// The failure of a web search or a page extraction. message() is the message
// alone; printed() is its printed form, "WebSearchException: " + message, which
// wrapping messages repeat.
class WebSearchException : public Error {
public:
    explicit WebSearchException(QString message);
    QString printed() const { return QStringLiteral("WebSearchException: ") + message(); }
};

// The printed form of any failure: a WebSearchException's own, else the message.
QString printedError(const std::exception& error);

} // namespace vantorel::common::web
