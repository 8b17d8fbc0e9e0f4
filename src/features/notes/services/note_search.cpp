#include "features/notes/services/note_search.h"

#include "core/error.h"
#include "core/json.h"
#include "core/parallel_for.h"
#include "core/row_fields.h"
#include "features/notes/services/note_rows_reader.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <bit>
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

Question::Question(const QString& question)
    : text(question), spacelessLower(withoutWhiteSpace(question).toLower()), spaceless(withoutWhiteSpace(question)),
      term(utf8::Term::of(spaceless.toLower().toUtf8()).kept)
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

namespace {

// Terms are kept up to the question's term, so that the search's own scores
// never read a row again, and up to 16 bytes for scores against short others.
qsizetype termLimit(const Question& question) { return std::max<qsizetype>(16, question.term.size()); }

// The local tests over a row read as JSON, with the texts as QString does them.
class JsonRowTests {
public:
    JsonRowTests(const QString& sanitizedKeyword, const Question& question)
        : keyword_(sanitizedKeyword.toLower()), spacelessKeyword_(withoutWhiteSpace(sanitizedKeyword).toLower()),
          question_(question), termLimit_(termLimit(question))
    {
    }

    std::optional<Candidate> keep(const QJsonObject& row)
    {
        const QString titleText = json::requireString(row, QStringLiteral("title"));
        title_.fold(titleText);
        readContentText(row.value(QLatin1StringView("content")), content_, folded_);
        const bool keep = containsWholeWordIn(title_.lower, keyword_) || containsWholeWordIn(folded_.lower, keyword_) ||
                          containsIgnoringSpace(title_.lower, spacelessKeyword_) ||
                          containsIgnoringSpace(folded_.lower, spacelessKeyword_) ||
                          questionMatchesLower(title_.lower, folded_.lower, question_);
        if (!keep)
            return std::nullopt;
        Candidate candidate;
        candidate.row = row;
        candidate.titleTerm = utf8::Term::of(title_.lower.toUtf8(), termLimit_);
        candidate.contentTerm = utf8::Term::of(folded_.lower.toUtf8(), termLimit_);
        candidate.titleHasText = hasNonSpace(titleText);
        candidate.contentHasText = hasNonSpace(content_);
        candidate.folded = true;
        return candidate;
    }

private:
    QString keyword_;
    QString spacelessKeyword_;
    const Question& question_;
    qsizetype termLimit_;
    FoldedText title_;
    FoldedText folded_;
    QString content_;
};

// The same tests over the folded UTF-8 texts of a row, all needles in one pass
// (see utf8::Needles); nothing when the texts are not of the plain kind. The
// word test is left out: a keyword found in a text is also found in it with
// white space ignored, as the keyword without white space.
class PlainRowTests {
public:
    PlainRowTests(const QString& sanitizedKeyword, const Question& question)
    {
        needles_.add(withoutWhiteSpace(sanitizedKeyword).toLower(), true);
        needles_.add(question.spacelessLower, true);
        goal_.anyOf = 0b11;
        for (const QString& word : question.words) {
            if (needles_.size() < utf8::Needles::kMaxNeedles)
                goal_.counted |= quint64(1) << needles_.add(word, false);
            else
                rest_.push_back(word.toUtf8()); // looked for one by one
        }
        // No words: only the first two decide.
        goal_.atLeast = question.words.isEmpty() ? utf8::Needles::kMaxNeedles + 1 : wordsNeeded(question.words.size());
        goal_.elsewhere = qsizetype(rest_.size());
    }

    // The title and content, with a NUL byte between them (neither holds one).
    std::optional<bool> keep(QByteArrayView texts) const
    {
        const utf8::Needles::Scan scan = needles_.scan(texts, goal_);
        if (!scan.plain)
            return std::nullopt;
        if (goal_.reached(scan.found))
            return true;
        qsizetype found = std::popcount(scan.found & goal_.counted);
        for (size_t i = 0; i < rest_.size() && found < goal_.atLeast; ++i)
            found += utf8::contains(texts, rest_[i]);
        return found >= goal_.atLeast;
    }

private:
    utf8::Needles needles_;
    utf8::Needles::Goal goal_;
    std::vector<QByteArray> rest_;
};

} // namespace

QJsonObject Candidate::rowObject() const
{
    if (rowSize == 0)
        return row;
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(rowsText.constData() + rowFrom, rowSize), &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("A note row is not JSON: %1").arg(error.errorString()), QStringLiteral("type"));
    return document.object();
}

NoteModel Candidate::note() const { return NoteModel::fromJson(withEmbeddedLikeCount(rowObject())); }

QList<Candidate> keepMatchingRows(const QJsonArray& rows, const QString& sanitizedKeyword, const Question& question)
{
    JsonRowTests tests(sanitizedKeyword, question);
    QList<Candidate> kept;
    for (const QJsonValue& value : rows) {
        if (std::optional<Candidate> candidate = tests.keep(value.toObject()))
            kept.append(std::move(*candidate));
    }
    return kept;
}

namespace {

// What the local tests kept of a part of an answer (see readNoteRows).
struct KeptPart {
    RowsPart read;
    qsizetype rows = 0;
    QList<Candidate> kept;
    std::exception_ptr failure; // the first row that broke the tests
};

// The local tests over the rows of the answer's part from `from` up to
// `until`. After a failure (one given, or met on the way) rows are only
// counted, so that a part read after another goes on as the whole answer would.
KeptPart keepRowsOf(const QByteArray& rowsText, qsizetype from, qsizetype until, const PlainRowTests& plainTests,
                    const QString& sanitizedKeyword, const Question& question, std::exception_ptr failure)
{
    JsonRowTests jsonTests(sanitizedKeyword, question);
    const qsizetype limit = termLimit(question);
    KeptPart out;
    out.failure = std::move(failure);
    out.read = readNoteRows(rowsText, from, until, [&](const FoldedRow& row) {
        ++out.rows;
        if (out.failure)
            return true;
        const std::optional<bool> keep = row.plain ? plainTests.keep(row.texts.view()) : std::nullopt;
        if (keep == false)
            return true;
        if (!keep) {
            QJsonParseError error;
            const QJsonDocument document =
                QJsonDocument::fromJson(QByteArray::fromRawData(rowsText.constData() + row.from, row.size), &error);
            if (error.error != QJsonParseError::NoError)
                return false; // so the whole text is no JSON either
            try {
                if (std::optional<Candidate> candidate = jsonTests.keep(document.object()))
                    out.kept.append(std::move(*candidate));
            } catch (...) {
                out.failure = std::current_exception();
            }
            return true;
        }
        const QByteArrayView title = row.title();
        const QByteArrayView content = row.content();
        Candidate candidate;
        candidate.rowsText = rowsText;
        candidate.rowFrom = row.from;
        candidate.rowSize = row.size;
        candidate.titleTerm = utf8::Term::of(title, limit);
        candidate.contentTerm = utf8::Term::of(content, limit);
        candidate.titleHasText = utf8::hasNonSpace(title);
        candidate.contentHasText = utf8::hasNonSpace(content);
        candidate.folded = true;
        out.kept.append(std::move(candidate));
        return true;
    });
    return out;
}

// Answers of at least this size are read in parts of at least this size, at once on the free threads.
constexpr qsizetype kPartBytes = qsizetype(1) << 20;

} // namespace

std::optional<KeptRows> keepMatchingRows(const QByteArray& rowsText, const QString& sanitizedKeyword, const Question& question)
{
    const PlainRowTests plainTests(sanitizedKeyword, question);
    const qsizetype end = rowsText.size() + 1;
    const int threads = std::max(1, QThread::idealThreadCount());
    const int wanted = int(std::min<qsizetype>(4 * threads, rowsText.size() / kPartBytes));
    const std::vector<qsizetype> starts = wanted > 1 ? likelyRowStarts(rowsText, wanted) : std::vector<qsizetype>{0};
    std::vector<KeptPart> parts(starts.size());
    parallel::forEach(qsizetype(starts.size()), [&](qsizetype p) {
        const qsizetype until = p + 1 < qsizetype(starts.size()) ? starts[std::size_t(p + 1)] : end;
        parts[std::size_t(p)] = keepRowsOf(rowsText, starts[std::size_t(p)], until, plainTests, sanitizedKeyword, question, {});
    });
    // Parts join where each one's next row is where the following one was
    // read from. Where they do not (a part read from a place that only looked
    // like a row, or one that stopped), the rest is read again in one piece
    // from the last row known, as the whole answer is read.
    KeptRows out;
    std::exception_ptr failure;
    qsizetype from = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        KeptPart& part = parts[p];
        if (starts[p] != from || !part.read.read)
            part = keepRowsOf(rowsText, from, end, plainTests, sanitizedKeyword, question, failure);
        if (!part.read.read)
            return std::nullopt;
        out.rows += part.rows;
        out.kept.append(std::move(part.kept));
        if (!failure)
            failure = part.failure;
        if (part.read.ended)
            break;
        from = part.read.next;
    }
    if (failure)
        std::rethrow_exception(failure);
    return out;
}

double noteScore(const Candidate& candidate, const Question& question, const TextSimilarity& similarity)
{
    double titleSimilarity = 0.0;
    double contentSimilarity = 0.0;
    const int titleTerm = candidate.folded ? candidate.titleTerm.equals(question.term) : -1;
    const int contentTerm = candidate.folded ? candidate.contentTerm.equals(question.term) : -1;
    if (titleTerm >= 0 && contentTerm >= 0) {
        // Texts without white space are one term each, so their similarity is 1
        // when the terms agree and 0 otherwise: compared as the terms made while filtering.
        const bool sides = !question.spaceless.isEmpty();
        titleSimilarity = sides && candidate.titleHasText && titleTerm == 1 ? 1.0 : 0.0;
        contentSimilarity = sides && candidate.contentHasText && contentTerm == 1 ? 1.0 : 0.0;
    } else {
        const QJsonObject row = candidate.rowObject();
        const QString title = withoutWhiteSpace(json::requireString(row, QStringLiteral("title")));
        const QString content = withoutWhiteSpace(contentText(row.value(QLatin1StringView("content"))));
        const QString& asked = question.spaceless;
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
        best.append(candidates[order[i]].note());
    return best;
}

} // namespace vantorel::notes::search
