#include "features/notes/services/note_search.h"

#include "core/error.h"
#include "core/json.h"
#include "features/notes/models/row_fields.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstring>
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

// QStringView::contains, by memmem over the UTF-16 bytes (a hit must start on a character).
bool containsText(QStringView text, QStringView part)
{
    if (part.isEmpty())
        return true;
    const char* begin = reinterpret_cast<const char*>(text.data());
    const char* end = begin + text.size() * 2;
    const size_t length = size_t(part.size()) * 2;
    for (const char* from = begin; size_t(end - from) >= length;) {
        const void* hit = memmem(from, size_t(end - from), part.data(), length);
        if (!hit)
            return false;
        const char* at = static_cast<const char*>(hit);
        if ((at - begin) % 2 == 0)
            return true;
        from = at + 1;
    }
    return false;
}

// The question test over texts already lower-cased and without white space.
bool questionMatchesPrepared(const QString& lowerTitle, const QString& lowerContent, const QString& spacelessTitle,
                             const QString& spacelessContent, const Question& question)
{
    if (containsText(spacelessTitle, question.spacelessLower) || containsText(spacelessContent, question.spacelessLower))
        return true;
    if (question.words.isEmpty())
        return false;
    // A word holds no white space, so it is found in "title content" exactly
    // when it is found in one of the two.
    const auto found = std::count_if(question.words.begin(), question.words.end(), [&](const QString& word) {
        return containsText(lowerTitle, word) || containsText(lowerContent, word);
    });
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

namespace {

bool isSpaceFast(char16_t u)
{
    if (u < 0x80)
        return u == u' ' || (u >= u'\t' && u <= u'\r');
    if (u >= 0xAC00 && u <= 0xD7A3) // Hangul syllables
        return false;
    return QChar::isSpace(u);
}

// Characters that are their own lower case and no white space: ASCII other than
// capitals, Hangul syllables, jamo and CJK punctuation.
bool foldsToItself(char16_t u)
{
    return (unsigned(u) - 0xAC00u <= 0xD7A3u - 0xAC00u) | (unsigned(u) - 0x3001u <= 0x318Fu - 0x3001u);
}

// The one term the similarity sees in a text without white space: its ASCII
// word characters once lower-cased (see TextSimilarity).
void appendTerm(QStringView spacelessLower, QByteArray& term)
{
    for (const QChar c : spacelessLower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_')
            term.append(char(u));
    }
}

// The forms of a text every test of a search reads, made in one pass: lower-cased,
// lower-cased without white space, and the similarity's term. The buffers are
// reused from note to note.
struct FoldedText {
    QString lower;
    QString spaceless;
    QByteArray term;
    bool spacelessEmpty = true; // without white space (before lower-casing) it is empty

    void fold(const QString& text)
    {
        const qsizetype n = text.size();
        lower.resize(n);
        spaceless.resize(n);
        term.resize(n);
        char16_t* l = reinterpret_cast<char16_t*>(lower.data());
        char16_t* sp = reinterpret_cast<char16_t*>(spaceless.data());
        char* t = term.data();
        const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
        qsizetype kept = 0;
        qsizetype termLength = 0;
        unsigned other = 0; // a character outside the shortcut was seen
        // Without branches on the character: texts mix scripts word by word.
        for (qsizetype i = 0; i < n; ++i) {
            const unsigned u = in[i];
            const unsigned ascii = u < 0x80;
            const unsigned lowered = u + 32 * (u - u'A' < 26u);
            const unsigned space = ascii & ((u == u' ') | (u - u'\t' < 5u));
            const unsigned word = (lowered - u'a' < 26u) | (lowered - u'0' < 10u) | (lowered == u'_');
            other |= (1 - ascii) & (1 - unsigned(foldsToItself(char16_t(u))));
            l[i] = char16_t(lowered);
            sp[kept] = char16_t(lowered);
            kept += 1 - space;
            t[termLength] = char(lowered);
            termLength += word;
        }
        const bool simple = other == 0;
        if (simple) {
            spaceless.resize(kept);
            term.resize(termLength);
        } else {
            // Full case mapping: one character may become several, some of them ASCII.
            lower = text.toLower();
            spaceless.resize(lower.size());
            QChar* d = spaceless.data();
            kept = 0;
            for (const QChar c : std::as_const(lower))
                if (!isSpaceFast(c.unicode()))
                    d[kept++] = c;
            spaceless.resize(kept);
            term.clear();
            appendTerm(spaceless, term);
        }
        spacelessEmpty = spaceless.isEmpty();
    }
};

// The text of a note's content into `out` (see contentText).
void readContentText(const QJsonValue& content, QString& out)
{
    out.clear();
    if (!content.isArray()) {
        out = contentText(content);
        return;
    }
    const QJsonArray ops = content.toArray();
    for (const QJsonValue& op : ops) {
        if (!op.isObject())
            continue;
        const QJsonObject map = op.toObject();
        const auto insert = map.constFind(QStringLiteral("insert"));
        if (insert == map.constEnd())
            continue;
        if (insert->isString())
            out += insert->toString();
        else
            out += fields::textForm(*insert);
    }
}

QByteArray termOf(const QString& spaceless)
{
    QByteArray term;
    appendTerm(spaceless.toLower(), term);
    return term;
}

} // namespace

QList<Candidate> keepMatchingRows(const QJsonArray& rows, const QString& sanitizedKeyword, const Question& question)
{
    const QString keyword = sanitizedKeyword.toLower();
    const QString spacelessKeyword = withoutWhiteSpace(sanitizedKeyword).toLower();
    QList<Candidate> kept;
    FoldedText title;
    FoldedText content;
    QString contentBuffer;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString titleText = json::requireString(row, QStringLiteral("title"));
        readContentText(row.value(QStringLiteral("content")), contentBuffer);
        title.fold(titleText);
        content.fold(contentBuffer);
        const bool keep = containsWholeWord(title.lower, keyword) || containsWholeWord(content.lower, keyword) ||
                          containsText(title.spaceless, spacelessKeyword) || containsText(content.spaceless, spacelessKeyword) ||
                          questionMatchesPrepared(title.lower, content.lower, title.spaceless, content.spaceless, question);
        if (!keep)
            continue;
        Candidate candidate{NoteModel::fromJson(withEmbeddedLikeCount(row)), contentBuffer, withoutWhiteSpace(contentBuffer)};
        candidate.titleTerm = title.term;
        candidate.contentTerm = content.term;
        candidate.folded = true;
        kept.append(std::move(candidate));
    }
    return kept;
}

double noteScore(const Candidate& candidate, const Question& question, const TextSimilarity& similarity)
{
    const QString title = withoutWhiteSpace(candidate.note.title);
    const QString content = candidate.spacelessContent.isNull() ? withoutWhiteSpace(candidate.contentText)
                                                                : candidate.spacelessContent;
    const QString asked = withoutWhiteSpace(question.text);
    double titleSimilarity = 0.0;
    double contentSimilarity = 0.0;
    if (candidate.folded) {
        // Texts without white space are one term each, so their similarity is 1
        // when the terms agree and 0 otherwise: compared as the terms made while filtering.
        const QByteArray askedTerm = termOf(asked);
        titleSimilarity = !title.isEmpty() && !asked.isEmpty() && candidate.titleTerm == askedTerm ? 1.0 : 0.0;
        contentSimilarity = !content.isEmpty() && !asked.isEmpty() && candidate.contentTerm == askedTerm ? 1.0 : 0.0;
    } else {
        titleSimilarity = !title.isEmpty() && !asked.isEmpty() ? similarity.score(title, asked) : 0.0;
        contentSimilarity = !content.isEmpty() && !asked.isEmpty() ? similarity.score(content, asked) : 0.0;
    }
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
