#pragma once

#include "features/notes/services/folded_utf8.h"

#include <QByteArrayView>
#include <functional>
#include <vector>

namespace vantorel::notes::search {

// One row of a select's answer over notes, as the search reads it.
struct FoldedRow {
    qsizetype from = 0; // the row's object in the answer's text
    qsizetype size = 0;
    // Whether `texts` holds the row's title and content text, lower-cased
    // (ASCII capitals folded, nothing else changed). False when the row holds
    // what only the JSON reader reads as it must: a title or content missing,
    // repeated or of another kind, a non-ASCII or NUL character written as an
    // escape in them, an embed other than a map of texts, an escaped key, or
    // text elsewhere that is not valid UTF-8. Whether the texts are of the
    // plain kind (see folded_utf8.h) is left to the matcher.
    bool plain = false;
    // The title and the content's text (see contentText), in the order the row
    // has them, with a NUL byte between them; sealed.
    utf8::PaddedBytes texts;
    qsizetype titleFrom = 0;
    qsizetype titleSize = 0;
    qsizetype contentFrom = 0;
    qsizetype contentSize = 0;

    QByteArrayView title() const { return texts.view().sliced(titleFrom, titleSize); }
    QByteArrayView content() const { return texts.view().sliced(contentFrom, contentSize); }
};

// Reads a select's answer over notes (a JSON list of row objects) row by row,
// without building them; `row` may stop the reading by returning false. Gives
// false when it was stopped or the text is not such a list as this reader
// reads it (a number with an exponent or of more than 15 digits, raw control
// characters and nesting deeper than 64 are left to the JSON reader too): the
// caller reads the text as JSON then.
bool readNoteRows(QByteArrayView text, const std::function<bool(const FoldedRow&)>& row);

// How a part of the list was read (see the second readNoteRows).
struct RowsPart {
    bool read = false;  // every row of the part was read and visited (else a row could not be read, or `row` stopped)
    bool ended = false; // the list ended with the part, and the text with it
    qsizetype next = 0; // else: where the row after the part starts
};
// The same over a part of the list: from 0 (the list's start) or the start
// of a row, the rows up to the first that starts at or after `until`. Parts
// read one after another, each from where the one before gave as `next`,
// read as the whole list does.
RowsPart readNoteRows(QByteArrayView text, qsizetype from, qsizetype until, const std::function<bool(const FoldedRow&)>& row);

// 0 and up to parts − 1 more places after it, spread over the text, where a
// row likely starts: a "," then the first row's opening (its "{" and first
// key). A place inside a string or a nested object may look so too; a part
// read from there is told apart by the part before it, whose `next` is not
// that place.
std::vector<qsizetype> likelyRowStarts(QByteArrayView text, int parts);

} // namespace vantorel::notes::search
