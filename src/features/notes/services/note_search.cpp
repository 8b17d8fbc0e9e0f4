#include "features/notes/services/note_search.h"

#include "core/error.h"
#include "core/json.h"
#include "features/notes/models/row_fields.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <numeric>

namespace vantorel::notes::search {

namespace {

bool isAsciiWord(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool isKeywordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiWord(c) || c.isSpace() || (u >= 0x3131 && u <= 0x3163) || (u >= 0xAC00 && u <= 0xD7A3) ||
           u == u',' || u == u'.' || u == 0x3002 || u == 0x3001;
}

const QSet<QString>& stopWords()
{
    static const QSet<QString> words{QStringLiteral("의"), QStringLiteral("이"), QStringLiteral("가"),
                                     QStringLiteral("을"), QStringLiteral("를"), QStringLiteral("에"),
                                     QStringLiteral("는"), QStringLiteral("과"), QStringLiteral("및")};
    return words;
}

} // namespace

QString sanitizeKeyword(const QString& keyword)
{
    QString kept;
    const QString trimmed = keyword.trimmed();
    kept.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        if (isKeywordCharacter(c))
            kept.append(c);
    }
    return kept.trimmed();
}

QString withoutWhiteSpace(const QString& text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar* d = out.data();
    qsizetype n = 0;
    for (const QChar c : text) {
        if (!c.isSpace())
            d[n++] = c;
    }
    out.truncate(n);
    return out;
}

QString likePattern(const QString& sanitizedKeyword)
{
    QString escaped;
    escaped.reserve(sanitizedKeyword.size() + 2);
    for (const QChar c : sanitizedKeyword) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString contentText(const QJsonValue& content)
{
    if (content.isString())
        return content.toString();
    if (!content.isArray())
        return fields::textForm(content);
    QString text;
    for (const QJsonValue& op : content.toArray()) {
        if (!op.isObject())
            continue;
        const QJsonObject map = op.toObject();
        const auto insert = map.constFind(QStringLiteral("insert"));
        if (insert != map.constEnd())
            text += fields::textForm(*insert);
    }
    return text;
}

bool containsWholeWord(const QString& text, const QString& word)
{
    const qsizetype n = text.size();
    const auto wordAt = [&](qsizetype i) { return i >= 0 && i < n && isAsciiWord(text.at(i)); };
    const auto boundaryAt = [&](qsizetype p) { return wordAt(p - 1) != wordAt(p); };
    if (word.isEmpty()) {
        for (qsizetype p = 0; p <= n; ++p) {
            if (boundaryAt(p))
                return true;
        }
        return false;
    }
    for (qsizetype i = text.indexOf(word); i >= 0; i = text.indexOf(word, i + 1)) {
        if (boundaryAt(i) && boundaryAt(i + word.size()))
            return true;
    }
    return false;
}

Question::Question(const QString& question) : text(question), spacelessLower(withoutWhiteSpace(question).toLower())
{
    const QStringList all = question.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& word : all) {
        if (!stopWords().contains(word))
            words.append(word);
    }
}

namespace {

// The question test over texts already lower-cased and without white space.
bool questionMatchesPrepared(const QString& lowerTitle, const QString& lowerContent, const QString& spacelessTitle,
                             const QString& spacelessContent, const Question& question)
{
    if (spacelessTitle.contains(question.spacelessLower) || spacelessContent.contains(question.spacelessLower))
        return true;
    if (question.words.isEmpty())
        return false;
    const QString joined = lowerTitle + QLatin1Char(' ') + lowerContent;
    const auto found = std::count_if(question.words.begin(), question.words.end(),
                                     [&](const QString& word) { return joined.contains(word); });
    return double(found) / double(question.words.size()) >= 0.3;
}

} // namespace

bool questionMatches(const QString& title, const QString& content, const Question& question)
{
    const QString lowerTitle = title.toLower();
    const QString lowerContent = content.toLower();
    return questionMatchesPrepared(lowerTitle, lowerContent, withoutWhiteSpace(lowerTitle),
                                   withoutWhiteSpace(lowerContent), question);
}

QJsonObject withEmbeddedLikeCount(const QJsonObject& row)
{
    QJsonObject copy = row;
    qint64 count = 0;
    const QJsonValue likes = row.value(QStringLiteral("note_likes"));
    switch (json::kindOf(likes)) {
    case json::Kind::Absent:
    case json::Kind::Null: break;
    case json::Kind::Array: {
        const QJsonArray list = likes.toArray();
        if (list.isEmpty() || list.first().isNull())
            break;
        if (!list.first().isObject())
            throw Error(QStringLiteral("\"note_likes\" holds no count"), QStringLiteral("type"));
        count = json::optInt(list.first().toObject(), QStringLiteral("count")).value_or(0);
        break;
    }
    default: throw Error(QStringLiteral("\"note_likes\" is not a list"), QStringLiteral("type"));
    }
    copy.insert(QStringLiteral("likes_count"), count);
    return copy;
}

QList<Candidate> keepMatchingRows(const QJsonArray& rows, const QString& sanitizedKeyword, const Question& question)
{
    const QString keyword = sanitizedKeyword.toLower();
    const QString spacelessKeyword = withoutWhiteSpace(sanitizedKeyword).toLower();
    QList<Candidate> kept;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString title = json::requireString(row, QStringLiteral("title"));
        const QString content = contentText(row.value(QStringLiteral("content")));
        const QString lowerTitle = title.toLower();
        const QString lowerContent = content.toLower();
        const QString spacelessTitle = withoutWhiteSpace(lowerTitle);
        const QString spacelessContent = withoutWhiteSpace(lowerContent);
        const bool keep = containsWholeWord(lowerTitle, keyword) || containsWholeWord(lowerContent, keyword) ||
                          spacelessTitle.contains(spacelessKeyword) || spacelessContent.contains(spacelessKeyword) ||
                          questionMatchesPrepared(lowerTitle, lowerContent, spacelessTitle, spacelessContent, question);
        if (keep)
            kept.append(Candidate{NoteModel::fromJson(withEmbeddedLikeCount(row)), content, withoutWhiteSpace(content)});
    }
    return kept;
}

double noteScore(const Candidate& candidate, const Question& question, const TextSimilarity& similarity)
{
    const QString title = withoutWhiteSpace(candidate.note.title);
    const QString content = candidate.spacelessContent.isNull() ? withoutWhiteSpace(candidate.contentText)
                                                                : candidate.spacelessContent;
    const QString asked = withoutWhiteSpace(question.text);
    const double titleSimilarity = !title.isEmpty() && !asked.isEmpty() ? similarity.score(title, asked) : 0.0;
    const double contentSimilarity = !content.isEmpty() && !asked.isEmpty() ? similarity.score(content, asked) : 0.0;
    return 0.3 * titleSimilarity + 0.7 * contentSimilarity + 0.2;
}

QList<NoteModel> rankNotes(const QList<Candidate>& candidates, const Question& question,
                           const TextSimilarity& similarity, qsizetype limit)
{
    QList<double> scores;
    scores.reserve(candidates.size());
    for (const Candidate& c : candidates)
        scores.append(noteScore(c, question, similarity));
    QList<qsizetype> order(candidates.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    const qsizetype count = std::min(limit, candidates.size());
    std::partial_sort(order.begin(), order.begin() + count, order.end(), [&](qsizetype a, qsizetype b) {
        return scores[a] != scores[b] ? scores[a] > scores[b] : a < b;
    });
    QList<NoteModel> best;
    best.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        best.append(candidates[order[i]].note);
    return best;
}

} // namespace vantorel::notes::search
