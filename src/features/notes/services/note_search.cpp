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

// QChar::isSpace with ASCII and Hangul decided inline.
bool isSpaceFast(char16_t u)
{
    if (u < 0x80)
        return u == u' ' || (u >= u'\t' && u <= u'\r');
    if (u >= 0xAC00 && u <= 0xD7A3) // Hangul syllables
        return false;
    return QChar::isSpace(u);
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
        d[n] = c;
        n += !isSpaceFast(c.unicode());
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

Question::Question(const QString& question) : text(question), spacelessLower(withoutWhiteSpace(question).toLower())
{
    const QStringList all = question.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& word : all) {
        if (!stopWords().contains(word))
            words.append(word);
    }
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

bool isTermCharacter(char16_t u) { return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'; }

// The one term the similarity sees in a lower-cased text once white space is
// removed: its ASCII word characters (see TextSimilarity).
QByteArray termOf(QStringView lower)
{
    QByteArray term(lower.size(), Qt::Uninitialized);
    qsizetype n = 0;
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        term[n] = char(u);
        n += isTermCharacter(u);
    }
    term.truncate(n);
    return term;
}

// Whether the text holds a character other than white space.
bool hasNonSpace(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !isSpaceFast(c.unicode()); });
}

// Needles up to this length are found by their first character and compared in
// place; longer ones go through memmem, whose time does not grow with them.
constexpr qsizetype kShortNeedle = 16;

// Where `part` starts in `text` at or after `from`, or -1.
qsizetype find(QStringView text, QStringView part, qsizetype from)
{
    const qsizetype n = text.size();
    const qsizetype m = part.size();
    if (m == 0)
        return from <= n ? from : -1;
    if (m > kShortNeedle) {
        const QStringView rest = text.sliced(std::min(from, n));
        const char* begin = reinterpret_cast<const char*>(rest.data());
        const char* end = begin + rest.size() * 2;
        for (const char* at = begin; size_t(end - at) >= size_t(m) * 2;) {
            const char* hit = static_cast<const char*>(memmem(at, size_t(end - at), part.data(), size_t(m) * 2));
            if (!hit)
                return -1;
            if ((hit - begin) % 2 == 0)
                return from + (hit - begin) / 2;
            at = hit + 1;
        }
        return -1;
    }
    const QChar first = part.front();
    const QStringView tail = part.sliced(1);
    for (qsizetype i = text.indexOf(first, from); i >= 0 && i + m <= n; i = text.indexOf(first, i + 1)) {
        if (text.sliced(i + 1, m - 1) == tail)
            return i;
    }
    return -1;
}

bool containsText(QStringView text, QStringView part) { return find(text, part, 0) >= 0; }

// Whether `part` (without white space) is in `text` once its white space is
// removed: a hit starts on the part's first character and skips white space
// between the others.
bool containsIgnoringSpace(QStringView text, QStringView part)
{
    if (part.isEmpty())
        return true;
    const qsizetype n = text.size();
    const qsizetype m = part.size();
    if (m > kShortNeedle)
        return containsText(withoutWhiteSpace(text.toString()), part);
    const QChar* t = text.data();
    const QChar* p = part.data();
    for (qsizetype i = text.indexOf(p[0]); i >= 0; i = text.indexOf(p[0], i + 1)) {
        qsizetype k = i + 1;
        qsizetype j = 1;
        for (; j < m; ++j, ++k) {
            while (k < n && isSpaceFast(t[k].unicode()))
                ++k;
            if (k == n)
                return false; // fewer characters remain after every later start
            if (t[k] != p[j])
                break;
        }
        if (j == m)
            return true;
    }
    return false;
}

bool containsWholeWordIn(QStringView text, QStringView word)
{
    const qsizetype n = text.size();
    const auto wordAt = [&](qsizetype i) { return i >= 0 && i < n && isAsciiWord(text[i]); };
    const auto boundaryAt = [&](qsizetype p) { return wordAt(p - 1) != wordAt(p); };
    if (word.isEmpty()) {
        for (qsizetype p = 0; p <= n; ++p) {
            if (boundaryAt(p))
                return true;
        }
        return false;
    }
    for (qsizetype i = find(text, word, 0); i >= 0; i = find(text, word, i + 1)) {
        if (boundaryAt(i) && boundaryAt(i + word.size()))
            return true;
    }
    return false;
}

// How many of `count` words must be found for 30 %.
qsizetype wordsNeeded(qsizetype count)
{
    qsizetype needed = 0;
    while (needed < count && double(needed) / double(count) < 0.3)
        ++needed;
    return needed;
}

// The question test over lower-cased texts: the question without white space in
// either of them, or at least 30 % of its words. A word holds no white space, so
// it is found in "title content" exactly when it is found in one of the two.
bool questionMatchesLower(QStringView lowerTitle, QStringView lowerContent, const Question& question)
{
    if (containsIgnoringSpace(lowerTitle, question.spacelessLower) ||
        containsIgnoringSpace(lowerContent, question.spacelessLower))
        return true;
    const qsizetype count = question.words.size();
    if (count == 0)
        return false;
    const qsizetype needed = wordsNeeded(count);
    qsizetype found = 0;
    for (qsizetype i = 0; i < count && found < needed && found + (count - i) >= needed; ++i) {
        const QString& word = question.words[i];
        found += containsText(lowerTitle, word) || containsText(lowerContent, word);
    }
    return found >= needed;
}

// Characters that are their own lower case and no white space: ASCII other than
// capitals, Hangul syllables, jamo and CJK punctuation.
inline unsigned outsideShortcut(char16_t u)
{
    return unsigned(u >= 0x80) & unsigned(char16_t(u - 0xAC00) > 0xD7A3 - 0xAC00) &
           unsigned(char16_t(u - 0x3001) > 0x318F - 0x3001);
}

// A text lower-cased the way QString::toLower does it, into a buffer reused from
// note to note. Texts of ASCII, Hangul and CJK punctuation only fold their ASCII
// capitals, in a loop the compiler vectorises; a text is folded piece by piece,
// as it is read.
struct FoldedText {
    QString lower;
    bool simple = true; // nothing but the shortcut's characters so far

    void clear()
    {
        lower.resize(0);
        simple = true;
    }

    void append(QStringView text)
    {
        const qsizetype at = lower.size();
        const qsizetype n = text.size();
        lower.resize(at + n);
        char16_t* l = reinterpret_cast<char16_t*>(lower.data()) + at;
        const char16_t* in = text.utf16();
        char16_t other = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = in[i];
            l[i] = char16_t(u + (char16_t(u - u'A') < 26 ? 32 : 0));
            other |= char16_t(outsideShortcut(u));
        }
        simple = simple && other == 0;
    }

    void fold(const QString& text)
    {
        clear();
        append(text);
        if (!simple)
            lower = text.toLower(); // one character may become several
    }
};

// A note's content text (see contentText) into `text`, folded into `folded` as it is read.
void readContentText(const QJsonValue& content, QString& text, FoldedText& folded)
{
    if (!content.isArray()) {
        text = contentText(content);
        folded.fold(text);
        return;
    }
    text.resize(0);
    folded.clear();
    const QJsonArray ops = content.toArray();
    for (const QJsonValue& op : ops) {
        if (!op.isObject())
            continue;
        const QJsonObject map = op.toObject();
        const auto insert = map.constFind(QLatin1StringView("insert"));
        if (insert == map.constEnd())
            continue;
        const QJsonValue value = *insert;
        const QString piece = value.isString() ? value.toString() : fields::textForm(value);
        text += piece;
        folded.append(piece);
    }
    if (!folded.simple) // the whole text at once: a pair of surrogates may span two pieces
        folded.lower = text.toLower();
}

} // namespace

bool containsWholeWord(const QString& text, const QString& word) { return containsWholeWordIn(text, word); }

bool questionMatches(const QString& title, const QString& content, const Question& question)
{
    return questionMatchesLower(title.toLower(), content.toLower(), question);
}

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
        title.fold(titleText);
        readContentText(row.value(QLatin1StringView("content")), contentBuffer, content);
        const bool keep = containsWholeWordIn(title.lower, keyword) || containsWholeWordIn(content.lower, keyword) ||
                          containsIgnoringSpace(title.lower, spacelessKeyword) ||
                          containsIgnoringSpace(content.lower, spacelessKeyword) ||
                          questionMatchesLower(title.lower, content.lower, question);
        if (!keep)
            continue;
        Candidate candidate{NoteModel::fromJson(withEmbeddedLikeCount(row)), contentBuffer};
        candidate.titleTerm = termOf(title.lower);
        candidate.contentTerm = termOf(content.lower);
        candidate.folded = true;
        kept.append(std::move(candidate));
    }
    return kept;
}

namespace {

// The question's side of a score, the same for every candidate of a search.
struct AskedSide {
    explicit AskedSide(const Question& question)
        : spaceless(withoutWhiteSpace(question.text)), term(termOf(spaceless.toLower()))
    {
    }
    QString spaceless;
    QByteArray term;
};

double score(const Candidate& candidate, const AskedSide& asked, const TextSimilarity& similarity)
{
    double titleSimilarity = 0.0;
    double contentSimilarity = 0.0;
    if (candidate.folded) {
        // Texts without white space are one term each, so their similarity is 1
        // when the terms agree and 0 otherwise: compared as the terms made while filtering.
        const bool content = candidate.spacelessContent.isNull() ? hasNonSpace(candidate.contentText)
                                                                 : !candidate.spacelessContent.isEmpty();
        const bool sides = !asked.spaceless.isEmpty();
        titleSimilarity = sides && hasNonSpace(candidate.note.title) && candidate.titleTerm == asked.term ? 1.0 : 0.0;
        contentSimilarity = sides && content && candidate.contentTerm == asked.term ? 1.0 : 0.0;
    } else {
        const QString title = withoutWhiteSpace(candidate.note.title);
        const QString content = candidate.spacelessContent.isNull() ? withoutWhiteSpace(candidate.contentText)
                                                                    : candidate.spacelessContent;
        titleSimilarity = !title.isEmpty() && !asked.spaceless.isEmpty() ? similarity.score(title, asked.spaceless) : 0.0;
        contentSimilarity = !content.isEmpty() && !asked.spaceless.isEmpty() ? similarity.score(content, asked.spaceless) : 0.0;
    }
    return 0.3 * titleSimilarity + 0.7 * contentSimilarity + 0.2;
}

} // namespace

double noteScore(const Candidate& candidate, const Question& question, const TextSimilarity& similarity)
{
    return score(candidate, AskedSide(question), similarity);
}

QList<NoteModel> rankNotes(const QList<Candidate>& candidates, const Question& question,
                           const TextSimilarity& similarity, qsizetype limit)
{
    const AskedSide asked(question);
    QList<double> scores;
    scores.reserve(candidates.size());
    for (const Candidate& c : candidates)
        scores.append(score(c, asked, similarity));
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
