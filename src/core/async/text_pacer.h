#pragma once

#include <QString>

namespace vantorel::async {

// Streamed text held back and handed out a few user-perceived characters
// (grapheme clusters) at a time, so an answer appears at an even pace however
// fast it arrives. Work is linear in the text appended.
class TextPacer {
public:
    explicit TextPacer(qsizetype clustersPerPiece = 12) : perPiece_(clustersPerPiece) {}

    void append(const QString& text);
    bool hasPending() const { return offset_ < pending_.size(); }
    // The next piece of at most clustersPerPiece clusters, taken off the
    // pending text; empty when nothing is pending.
    QString take();
    void clear();

private:
    QString pending_;
    qsizetype offset_ = 0; // pending_ before it was handed out already
    qsizetype perPiece_;
};

} // namespace vantorel::async
