#pragma once

#include "common/web_search/web_search_types.h"

#include <QList>
#include <QString>
#include <QStringList>

// The picked pages' Markdown cut into sections at their headings, scored
// against the question by plain keyword matching tuned for Korean particles,
// and the best sections written as one block for a prompt. No state.
namespace vantorel::common::web {

struct MarkdownSection {
    QString header;
    QString content;
    QString sourceUrl;
    bool operator==(const MarkdownSection&) const = default;
};

class WebContentFilterService {
public:
    // At most 10 sections, best first; the first three of all when none scores 0.5.
    static QList<MarkdownSection> filterWebContents(const QString& question, const QList<WebPageContent>& pages);
    static QString sectionsToContext(const QList<MarkdownSection>& sections);
    static QList<MarkdownSection> splitIntoSections(const QString& markdown, const QString& sourceUrl);
    static double calculateKeywordScore(const QString& question, const MarkdownSection& section);
    static QString preprocessKoreanText(const QString& text);
    static QStringList extractKoreanKeywords(const QString& question);
};

} // namespace vantorel::common::web
