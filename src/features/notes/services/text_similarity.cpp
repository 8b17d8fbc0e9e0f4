/*
 * Scores how alike two texts are by counting the terms of each and comparing the counts. The score
 * walks the left counts for the dot product and its norm, then the right counts for the other
 * norm. For "a a b" and "a b" the dot product is 3 and the squared norms are 5 and 2, which gives
 * 0.9487, returned as 0.95.
 */
#include "features/notes/services/text_similarity.h"

#include <QHash>
#include <cmath>

namespace vantorel::notes {

namespace {

bool isAsciiWord(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

QHash<QString, int> termCounts(const QString& text)
{
    // Lower-case, keep ASCII word characters and white space, then count the terms.
    const QString lower = text.toLower();
    QString cleaned(lower.size(), Qt::Uninitialized);
    QChar* d = cleaned.data();
    qsizetype n = 0;
    for (const QChar c : lower) {
        if (isAsciiWord(c) || c.isSpace())
            d[n++] = c;
    }
    QHash<QString, int> counts;
    qsizetype start = -1;
    // Running to i == n lets the end act as a closing space, so a last term with nothing after it
    // is still counted.
    for (qsizetype i = 0; i <= n; ++i) {
        const bool space = i == n || d[i].isSpace();
        if (!space && start < 0)
            start = i;
        else if (space && start >= 0) {
            ++counts[QString(d + start, i - start)];
            start = -1;
        }
    }
    // Keeps the norms above zero: two texts without terms score 1, and one of them against "cat"
    // scores 0.
    if (counts.isEmpty())
        counts.insert(QString(), 1);
    return counts;
}

} // namespace

double TextSimilarity::score(const QString& a, const QString& b) const
{
    const QHash<QString, int> left = termCounts(a);
    const QHash<QString, int> right = termCounts(b);
    double dot = 0;
    double leftNorm = 0;
    double rightNorm = 0;
    for (auto it = left.begin(); it != left.end(); ++it) {
        leftNorm += double(it.value()) * it.value();
        dot += double(it.value()) * right.value(it.key(), 0);
    }
    for (auto it = right.begin(); it != right.end(); ++it)
        rightNorm += double(it.value()) * it.value();
    if (leftNorm == 0 || rightNorm == 0)
        return 0;
    const double cosine = dot / (std::sqrt(leftNorm) * std::sqrt(rightNorm));
    return QString::number(cosine, 'f', 2).toDouble();
}

} // namespace vantorel::notes
