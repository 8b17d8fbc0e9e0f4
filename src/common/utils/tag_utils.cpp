/*
 * Finds "#" words in note text and reduces them to one normal form, on which de-duplication and
 * colours rest. Finding and normalising are separate steps: findTagMatches accepts any run without
 * white space or "#", and normalizeTag then drops the characters a tag may not hold, which can
 * leave nothing. Colours are hashed from the normal form, so spellings that normalise alike share
 * one.
 */
#include "common/utils/tag_utils.h"

#include <QJsonObject>
#include <QSet>

namespace vantorel::tag_utils {

namespace {

bool isTagCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           (u >= 0xAC00 && u <= 0xD7A3) || u == u'_' || u == u'-';
}

// Steps after trimming: keep the valid characters, lower-case them (only ASCII letters change).
QString normalizedBody(const QString& trimmed)
{
    QString body;
    body.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        if (!isTagCharacter(c))
            continue;
        body.append(c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c);
    }
    return body;
}

} // namespace

QString normalizeTag(const QString& text)
{
    const QString body = normalizedBody(text.trimmed());
    return body.isEmpty() ? QString() : QLatin1Char('#') + body;
}

QList<TagMatch> findTagMatches(const QString& text)
{
    QList<TagMatch> matches;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // A "#" inside a word starts nothing, so "a#b" has no match and "#a#b" gives just "a".
        if (text.at(i) != u'#' || (i > 0 && !text.at(i - 1).isSpace())) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && text.at(end) != u'#' && !text.at(end).isSpace())
            ++end;
        if (end == i + 1) {
            ++i;
            continue;
        }
        matches.append(TagMatch{i, end - i, text.mid(i + 1, end - i - 1)});
        i = end;
    }
    return matches;
}

TagSet extractTagsFromDelta(const QJsonArray& ops)
{
    TagSet tags;
    QSet<QString> seen;
    for (const QJsonValue& op : ops) {
        const QJsonValue insert = op.toObject().value(QStringLiteral("insert"));
        if (!insert.isString())
            continue;
        for (const TagMatch& match : findTagMatches(insert.toString())) {
            // Spellings meet here: "#Work!" and "#work" both become "#work" and are kept once,
            // while "#!!" normalises to nothing and is skipped.
            const QString tag = normalizeTag(match.tag);
            if (tag.isEmpty() || seen.contains(tag))
                continue;
            seen.insert(tag);
            tags.append(tag);
        }
    }
    return tags;
}

bool tagSetEquality(const TagSet& a, const TagSet& b)
{
    const QSet<QString> left(a.begin(), a.end());
    const QSet<QString> right(b.begin(), b.end());
    return left == right;
}

int colorIndexForTag(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const QString body = normalizeTag(text).mid(1);
    // The mask keeps h below 2^31, so the product cannot overflow 64 bits. "ab" gives 97, then 97
    // * 37 + 98 = 3687, which is index 7 of ten. Changing the factor, the mask or the palette size
    // moves tags to other colours.
    quint64 h = 0;
    for (const QChar c : body)
        h = (h * 37 + c.unicode()) & 0x7FFFFFFF;
    return int(h % tagPalette.size());
}

QColor colorForTag(const QString& text) { return QColor::fromRgba(tagPalette[std::size_t(colorIndexForTag(text))]); }

} // namespace vantorel::tag_utils
