/*
 * Turns the sources of web-grounded answers into something readable: titles from addresses,
 * reference entries from citations, and link pills from article citations in the text. The
 * functions are independent, keep no state between calls apart from compiled patterns, and return
 * new values.
 */
#include "features/command/view_models/chat/chat_citations.h"

#include "common/rich_text/markdown_link_pill.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

namespace vantorel::command {

QString extractTitleFromUrl(const QString& url)
{
    // Text without a scheme parses as a bare path with no host, so it comes back unchanged like an
    // invalid address.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return url;
    const QString base = parsed.host().remove(QStringLiteral("www."));
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    static const QRegularExpression pageFile(QStringLiteral("\\.(html|htm|php|jsp)$"));
    QStringList kept;
    for (const QString& segment : parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!digits.match(segment).hasMatch() && !pageFile.match(segment).hasMatch())
            kept << segment;
    }
    if (kept.isEmpty())
        return base;
    // For the path "/a/12/b/c/d" the number is dropped and the first three of the remaining four
    // segments give "host - a/b/c".
    return base + QStringLiteral(" - ") + kept.mid(0, 3).join(QLatin1Char('/'));
}

common::ai::ChatResponse citationsToUrls(const QStringList& citations,
                                         const QList<common::ai::PerplexitySearchResult>& results,
                                         const std::function<QString(const QString&)>& untitled)
{
    QHash<QString, common::ai::PerplexitySearchResult> byUrl;
    // Inserting under an existing key overwrites it, which is how the later result wins. Results
    // that no citation names never reach the response.
    for (const auto& result : results)
        byUrl.insert(result.url, result);
    common::ai::ChatResponse response;
    for (const QString& citation : citations) {
        const auto it = byUrl.constFind(citation);
        if (it != byUrl.constEnd())
            response.referencedUrls.append({it->title, it->url, it->snippet});
        else
            response.referencedUrls.append({untitled(citation), citation, QString()});
    }
    return response;
}

QString rewriteArticleCitations(const QString& text)
{
    // A pill's label holds no bracket: an article citation, whose first "](" closes
    // the article link inside it, is not taken for a pill.
    static const QRegularExpression pill(QStringLiteral("\\[🔗\\s+([^\\[\\]\\n]*?)\\]\\((.*?)\\)"));
    // The title is matched lazily and then dropped; only the address, the second capture, goes
    // into the new pill.
    static const QRegularExpression article(QStringLiteral("\\[🔗\\s+(.*?),\\s*\\[기사\\s*링크\\]\\((.*?)\\)"));
    if (pill.match(text).hasMatch())
        return text;
    QString out;
    qsizetype last = 0;
    for (auto it = article.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString address = match.captured(2);
        // Positions refer to the original text, not to the output, so replacements of a different
        // length do not shift later matches.
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += QStringLiteral("[🔗 ") + rich_text::MarkdownLinkPill::extractDomain(address) + QStringLiteral("](") + address + QLatin1Char(')');
        last = match.capturedEnd();
    }
    // A match is never empty, so its end is above zero and zero here means nothing matched.
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

} // namespace vantorel::command
