#pragma once

#include <QString>
#include <QVector>

// Text measures. QString positions are UTF-16 code units; what a user sees as
// one character (an emoji with modifiers, a Hangul syllable from jamo) is a
// grapheme cluster and may span several units.
namespace vantorel::text {

inline qsizetype utf16Length(const QString& s) { return s.size(); }
qsizetype graphemeCount(const QString& s);

// UTF-16 offsets of every cluster boundary, 0 and s.size() included.
QVector<qsizetype> graphemeBoundaries(const QString& s);

// Cluster index of a UTF-16 position (a position inside a cluster counts as that cluster).
qsizetype graphemeIndexOf(const QString& s, qsizetype utf16Position);
// UTF-16 position where cluster `index` starts; past the end gives s.size().
qsizetype utf16PositionOf(const QString& s, qsizetype graphemeIndex);

// At most `maxGraphemes` clusters, never splitting one.
QString leftGraphemes(const QString& s, qsizetype maxGraphemes);

// The UTF-16 position `count` clusters after `from` (a cluster boundary), or
// s.size() when fewer follow. Reads only as far as it needs, so taking a long
// text apart piece by piece stays linear.
qsizetype graphemesEnd(const QString& s, qsizetype from, qsizetype count);

// The 30-bit hash of a text's UTF-16 code units, never 0: stable across runs and
// machines (row colours, file ids of web pages, keys of rows without an id).
quint32 textHash(const QString& text);

} // namespace vantorel::text
