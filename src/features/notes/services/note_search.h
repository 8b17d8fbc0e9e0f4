#pragma once

#include "features/notes/models/note_model.h"
#include "features/notes/services/folded_utf8.h"
#include "features/notes/services/text_similarity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The local half of note search: preparing the keyword, testing the rows that
// the coarse backend query returned, and ranking the kept notes against the
// question. Everything here is linear in the size of the rows.
namespace vantorel::notes::search {

// The keyword trimmed, without characters other than ASCII letters, digits and
// "_", white space, Hangul jamo and syllables and , . 。 、, trimmed again.
QString sanitizeKeyword(const QString& keyword);
// The text with every white-space character removed.
QString withoutWhiteSpace(const QString& text);
// "%" + keyword + "%" for ILIKE, the keyword's own "\", "%" and "_" escaped with "\".
QString likePattern(const QString& sanitizedKeyword);

// The plain text of a note's content: for a list, the text form of every
// operation's insert joined without separators (an embed gives its map's text
// form); a text as it is; anything else its text form ("null" when missing).
QString contentText(const QJsonValue& content);

// Whether `word` stands in `text` between ASCII word boundaries (both lower-cased by the caller).
bool containsWholeWord(const QString& text, const QString& word);

// The question, prepared once for every row of a search.
struct Question {
    explicit Question(const QString& text);
    QString text;
    QString spacelessLower;
    QStringList words; // lower-cased, without the stop words
    QString spaceless;  // the text without white space, as the similarity reads it
    QByteArray term;    // the similarity's one term of `spaceless` (see utf8::Term)
};

// The question test: the question (without white space) inside the title or
// the content, or at least 30 % of its words (stop words aside) inside them.
bool questionMatches(const QString& title, const QString& content, const Question& question);

// A note kept by the local tests. Its row is read into a note only when the
// note is returned: as JSON when the row was read so, else from its place in
// the answer's text.
struct Candidate {
    QJsonObject row;
    QByteArray rowsText; // shared with every candidate of the answer
    qsizetype rowFrom = 0;
    qsizetype rowSize = 0;
    // Made by keepMatchingRows: the similarity's terms of the title and of the
    // content (their ASCII word characters, lower-cased, white space removed),
    // and whether each holds more than white space.
    utf8::Term titleTerm;
    utf8::Term contentTerm;
    bool titleHasText = false;
    bool contentHasText = false;
    bool folded = false; // false: scores read the texts from the row again

    QJsonObject rowObject() const;
    // The row as a note. Throws vantorel::Error when it cannot be read as one.
    NoteModel note() const;
};

// The row with its "likes_count" taken from the embedded note_likes count (0
// when missing or null). A note_likes value of another shape throws vantorel::Error.
QJsonObject withEmbeddedLikeCount(const QJsonObject& row);

// The rows that pass the local tests (word match, spaceless match, question
// test). A row without a title text throws vantorel::Error.
QList<Candidate> keepMatchingRows(const QJsonArray& rows, const QString& sanitizedKeyword, const Question& question);

// What the local tests kept of an answer, and how many rows it had.
struct KeptRows {
    qsizetype rows = 0;
    QList<Candidate> kept;
};
// The same tests over a select's answer text, read without building its rows
// (see readNoteRows). Nothing when that reader cannot read the text: the
// caller reads it as JSON and keeps with the other form.
std::optional<KeptRows> keepMatchingRows(const QByteArray& rowsText, const QString& sanitizedKeyword, const Question& question);

// 0.3 × title similarity + 0.7 × content similarity + 0.2, white space removed from all three texts.
double noteScore(const Candidate& candidate, const Question& question, const TextSimilarity& similarity);

// The best `limit` candidates, highest score first (ties keep their order),
// read as notes. A row that cannot be read as a note throws vantorel::Error.
QList<NoteModel> rankNotes(const QList<Candidate>& candidates, const Question& question,
                           const TextSimilarity& similarity, qsizetype limit = 10);

} // namespace vantorel::notes::search
