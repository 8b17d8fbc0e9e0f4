#pragma once

#include "common/theme/palette.h"

#include <QColor>
#include <QJsonArray>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <array>

// Inline tags: a word written with a leading "#" in a note's text. Tags are
// never stored; a note's tag set is computed from its content when needed.
namespace vantorel::tag_utils {

// The tags of a note in normal form ("#" + lower-case letters, digits, Hangul
// syllables, "_" and "-"), each once, in the order of first occurrence.
using TagSet = QStringList;

// One match of the tag pattern: a "#" at the start of the text or after white
// space, followed by one or more characters that are neither white space nor "#".
struct TagMatch {
    qsizetype start = 0;  // position of the "#" (UTF-16 code units)
    qsizetype length = 0; // the whole span, "#" included
    QString tag;          // the text after the "#"
    bool operator==(const TagMatch&) const = default;
};

// The ten tag colours (ARGB).
inline constexpr const std::array<QRgb, 10>& tagPalette = common::palette::tagColors;

// The normal form of a written tag, or the empty text when no valid character is left.
QString normalizeTag(const QString& text);
// The matches of the tag pattern in the text, in order and not overlapping.
QList<TagMatch> findTagMatches(const QString& text);
// The tags of a Delta operation list; only text inserts are searched, each by itself.
TagSet extractTagsFromDelta(const QJsonArray& ops);
// Whether two tag sets hold the same tags, in any order.
bool tagSetEquality(const TagSet& a, const TagSet& b);
// The palette index of a tag: 0 for the empty text (and for a text with no valid tag character).
int colorIndexForTag(const QString& text);
// The palette colour of a tag; the same for a tag in any case or with surrounding punctuation.
QColor colorForTag(const QString& text);

} // namespace vantorel::tag_utils
