/*
 * Picks the parts of fetched pages that best match a question and writes them as prompt text.
 * filterWebContents() runs the chain: splitIntoSections() for each page, calculateKeywordScore()
 * for each section, then a sort and a cut. The scorer applies preprocessKoreanText() to the
 * section and, through extractKoreanKeywords(), to the question, so both lose their endings by the
 * same rules. sectionsToContext() is a separate step for the caller, and it keeps the order it is
 * given.
 */
#include "common/web_search/web_content_filter_service.h"

#include "core/log.h"

#include <QRegularExpression>
#include <algorithm>

namespace vantorel::common::web {

namespace {

struct SectionWithScore {
    MarkdownSection section;
    double score = 0;
};

// At least one fractional digit: 10.0, 0.5, 12.25.
QString scoreText(double score)
{
    QString text = QString::number(score, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Non-overlapping occurrences, as splitting at the keyword counts them.
int occurrences(const QString& text, const QString& keyword)
{
    // The keyword must not be empty, or the search would stay at one position and never end;
    // calculateKeywordScore() skips empty ones. "aaaa" holds "aa" twice, not three times.
    int n = 0;
    for (qsizetype at = text.indexOf(keyword); at >= 0; at = text.indexOf(keyword, at + keyword.size()))
        ++n;
    return n;
}

QStringList words(const QString& text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QStringList kept;
    for (const QString& word : text.split(spaces, Qt::SkipEmptyParts)) {
        if (word.size() >= 2)
            kept << word;
    }
    return kept;
}

} // namespace

QString WebContentFilterService::preprocessKoreanText(const QString& text)
{
    // Each pattern takes at most one character from the very end of the text, and they run in this
    // order, so endings can come off in turn: "사과는가" loses "가" to the first and "는" to the second,
    // leaving "사과".
    static const QRegularExpression particles[] = {QRegularExpression(QStringLiteral("[이가을를]$")),
                                                   QRegularExpression(QStringLiteral("[은는]$")),
                                                   QRegularExpression(QStringLiteral("[지다]$")),
                                                   QRegularExpression(QStringLiteral("[요]$"))};
    QString out = text.toLower();
    for (const QRegularExpression& particle : particles)
        out.replace(particle, QString());
    return out.trimmed();
}

QStringList WebContentFilterService::extractKoreanKeywords(const QString& question)
{
    QStringList keywords;
    // Stripped words come first, then the words as typed, each kept once: "서울 날씨가" gives "서울",
    // "날씨" and "날씨가". Both forms are kept so that a section matches with or without the ending.
    for (const QString& word : words(preprocessKoreanText(question)) + words(question.toLower())) {
        if (!keywords.contains(word))
            keywords << word;
    }
    return keywords;
}

QList<MarkdownSection> WebContentFilterService::splitIntoSections(const QString& markdown, const QString& sourceUrl)
{
    QList<MarkdownSection> sections;
    QString header;
    QStringList lines;
    const auto close = [&] {
        sections.append({header.isEmpty() ? QStringLiteral("(도입부)") : header, lines.join(QLatin1Char('\n')).trimmed(), sourceUrl});
    };
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('#'))) {
            if (!header.isEmpty() || !lines.isEmpty())
                close();
            header = QString(trimmed).remove(QLatin1Char('#')).trimmed();
            // The heading line stays in the content, so its words count for the header score and
            // again for the content score.
            lines = QStringList{line};
        } else {
            lines.append(line);
        }
    }
    if (!header.isEmpty() || !lines.isEmpty())
        close();
    return sections;
}

// For the keyword "서울", a header "서울 날씨" and a content "# 서울 날씨", newline, "서울은 맑다": 10 and 8 for
// the header, 2 x 5 and 2 x 3 for the content, 1 and 0.5 for the single pair, 35.5 in all.
double WebContentFilterService::calculateKeywordScore(const QString& question, const MarkdownSection& section)
{
    const QStringList keywords = extractKoreanKeywords(question);
    const QString headerLow = section.header.toLower();
    const QString headerPre = preprocessKoreanText(section.header);
    const QString contentLow = section.content.toLower();
    const QString contentPre = preprocessKoreanText(section.content);
    // Nothing of the question or the section is logged: the caller logs the total.
    double score = 0.0;
    for (const QString& keyword : keywords) {
        if (keyword.isEmpty())
            continue;
        if (headerLow.contains(keyword))
            score += 10.0;
        if (headerPre.contains(keyword))
            score += 8.0;
        score += 5.0 * occurrences(contentLow, keyword);
        score += 3.0 * occurrences(contentPre, keyword);
        // Overlapping pairs reward partial matches: "날씨가" gives "날씨" and "씨가". A pair scores once
        // per text, however often it occurs there.
        for (qsizetype i = 0; i + 1 < keyword.size(); ++i) {
            const QString pair = keyword.mid(i, 2);
            if (headerLow.contains(pair))
                score += 1.0;
            if (contentLow.contains(pair))
                score += 0.5;
        }
    }
    return score;
}

QList<MarkdownSection> WebContentFilterService::filterWebContents(const QString& question, const QList<WebPageContent>& pages)
{
    vlog::info("🎯 filterWebContents 시작 (키워드 매칭만)");
    vlog::info("  사용자 쿼리 길이: ", question.size());
    vlog::info("  웹 콘텐츠 개수: ", pages.size());
    QList<MarkdownSection> all;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QList<MarkdownSection> sections = splitIntoSections(pages[i].markdown, pages[i].url);
        vlog::info("📄 콘텐츠 [", i, "] 처리 중:");
        vlog::info("  마크다운 길이: ", pages[i].markdown.size());
        vlog::info("  분할된 섹션 개수: ", sections.size());
        all += sections;
    }
    vlog::info("📊 전체 섹션 개수: ", all.size());
    QList<SectionWithScore> scored;
    for (const MarkdownSection& section : all)
        scored.append({section, calculateKeywordScore(question, section)});
    vlog::info("💯 점수 계산 완료:");
    for (qsizetype i = 0; i < scored.size(); ++i)
        vlog::info("  섹션 [", i, "] → 점수: ", scoreText(scored[i].score));
    // The sort is stable, so sections with equal scores stay in page order.
    std::stable_sort(scored.begin(), scored.end(), [](const SectionWithScore& a, const SectionWithScore& b) { return a.score > b.score; });
    QList<MarkdownSection> taken;
    for (const SectionWithScore& s : scored) {
        // Scores only fall from here on, so the first one below the limit ends the loop. The limit
        // of 0.5 equals one pair found in the content, the smallest score above zero.
        if (s.score < 0.5 || taken.size() >= 10)
            break;
        taken.append(s.section);
    }
    if (taken.isEmpty()) {
        taken = all.mid(0, 3);
        if (!all.isEmpty())
            vlog::info("⚠️ 점수 기준을 만족하는 섹션이 없어서 전체 섹션 중 일부를 fallback으로 반환");
    }
    vlog::info("📊 필터링 결과: 전체 ", all.size(), "개 섹션 중 ", taken.size(), "개 선택");
    return taken;
}

QString WebContentFilterService::sectionsToContext(const QList<MarkdownSection>& sections)
{
    if (sections.isEmpty())
        return {};
    QString out = QStringLiteral("## 🌐 웹에서 가져온 관련 정보\n\n");
    QString previous;
    for (const MarkdownSection& section : sections) {
        // The source is written when it differs from the section before. As the sections come by
        // score, pages A, B, A give three source lines.
        if (section.sourceUrl != previous)
            out += QStringLiteral("**출처**: ") + section.sourceUrl + QStringLiteral("\n\n");
        previous = section.sourceUrl;
        out += QStringLiteral("### ") + section.header + QLatin1Char('\n') + section.content + QStringLiteral("\n\n");
    }
    return out;
}

} // namespace vantorel::common::web
