#include "core/text.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace vantorel::text {

QVector<qsizetype> graphemeBoundaries(const QString& s)
{
    QVector<qsizetype> result{0};
    if (s.isEmpty())
        return result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    while (finder.toNextBoundary() != -1)
        result.append(finder.position());
    if (result.last() != s.size())
        result.append(s.size());
    return result;
}

qsizetype graphemeCount(const QString& s)
{
    if (s.isEmpty())
        return 0;
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

qsizetype graphemeIndexOf(const QString& s, qsizetype utf16Position)
{
    const auto bounds = graphemeBoundaries(s);
    const auto it = std::upper_bound(bounds.begin(), bounds.end(), utf16Position);
    return std::max<qsizetype>(0, (it - bounds.begin()) - 1);
}

qsizetype utf16PositionOf(const QString& s, qsizetype graphemeIndex)
{
    if (graphemeIndex <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < graphemeIndex && (position = finder.toNextBoundary()) != -1)
        ++seen;
    return position == -1 ? s.size() : position;
}

QString leftGraphemes(const QString& s, qsizetype maxGraphemes)
{
    return s.left(utf16PositionOf(s, maxGraphemes));
}

qsizetype graphemesEnd(const QString& s, qsizetype from, qsizetype count)
{
    from = std::clamp<qsizetype>(from, 0, s.size());
    if (count <= 0 || from == s.size())
        return from;
    // A window of the text: a boundary found before its end is final; one at
    // its end may be the window's own, so a cut-off window grows and looks again.
    for (qsizetype window = std::max<qsizetype>(64, count * 8);; window *= 2) {
        qsizetype length = std::min(window, s.size() - from);
        // A window ending between the halves of a surrogate pair would show
        // the finder a lone half, with a boundary before it the text lacks.
        if (from + length < s.size() && s.at(from + length - 1).isHighSurrogate())
            --length;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.constData() + from, length);
        qsizetype seen = 0;
        qsizetype position = 0;
        while (seen < count && (position = finder.toNextBoundary()) != -1)
            ++seen;
        if (position == -1)
            position = length;
        if (position < length || from + length == s.size())
            return from + position;
    }
}

quint32 textHash(const QString& text)
{
    quint32 h = 0;
    for (const QChar c : text) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFFu;
    return h == 0 ? 1 : h;
}

} // namespace vantorel::text
