#pragma once

#include "features/notes/services/folded_utf8.h"

#include <QByteArrayView>
#include <functional>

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

} // namespace vantorel::notes::search
