#pragma once

#include <QString>

namespace vantorel::notes {

// Term-frequency cosine similarity of two texts. Each text is lower-cased,
// stripped of everything but ASCII letters, digits, "_" and white space, and
// split at white space into terms (an empty text is one empty term). The score
// is the cosine of the two term-count vectors, 0 when either is empty, rounded
// to two decimals. Holds no state between calls.
class TextSimilarity {
public:
    double score(const QString& a, const QString& b) const;
};

} // namespace vantorel::notes
