/*
 * Cuts a text into chunks by trying the separators in order and passing pieces that are still too
 * long on to the next one. split breaks a range into contiguous pieces, merge packs the short ones
 * into overlapping chunks, and keep trims and records each result. Sizes are counted in grapheme
 * clusters, while the ranges themselves are UTF-16 offsets into the one text, so callers can have
 * either positions or copied strings.
 */
#include "features/command/service/text_splitter.h"

#include "core/text.h"

#include <algorithm>
#include <deque>

namespace vantorel::command {

namespace {

using Range = std::pair<qsizetype, qsizetype>;

// One pass over one text: every range is an index pair into it and into its
// one table of cluster boundaries.
class Splitting {
public:
    Splitting(const QString& text, const TextSplitter::Settings& settings)
        : text_(text), settings_(settings), boundaries_(text::graphemeBoundaries(text))
    {
    }

    QList<Range> run()
    {
        split({0, text_.size()}, 0);
        return chunks_;
    }

private:
    // Number of clusters in [begin, end); both are cluster boundaries.
    qsizetype length(const Range& r) const { return boundaryIndex(r.second) - boundaryIndex(r.first); }
    qsizetype boundaryIndex(qsizetype offset) const
    {
        return std::lower_bound(boundaries_.begin(), boundaries_.end(), offset) - boundaries_.begin();
    }
    // The start of the cluster holding `offset`.
    qsizetype clusterStart(qsizetype offset) const
    {
        // Stepping back from the first boundary past the offset needs a boundary at or before it,
        // so the table has to begin at 0.
        return *(std::upper_bound(boundaries_.begin(), boundaries_.end(), offset) - 1);
    }

    // Cut positions (cluster starts) of `separator` inside r, after r.first.
    QList<qsizetype> cutsOf(const Range& r, const QString& separator) const
    {
        QList<qsizetype> cuts;
        if (separator.isEmpty()) {
            for (qsizetype i = boundaryIndex(r.first) + 1; i < boundaries_.size() && boundaries_[i] < r.second; ++i)
                cuts.append(boundaries_[i]);
            return cuts;
        }
        // An occurrence counts only when it ends inside r; one that straddles the end belongs to
        // no piece here.
        for (qsizetype at = text_.indexOf(separator, r.first); at >= 0 && at + separator.size() <= r.second;
             at = text_.indexOf(separator, at + separator.size())) {
            // The cut lies before the separator, so each later piece starts with it. For "\r\n",
            // which is one cluster, a "\n" found at offset 5 cuts at 4 and the pair stays whole.
            const qsizetype cut = clusterStart(at);
            if (cut > r.first && (cuts.isEmpty() || cuts.last() != cut))
                cuts.append(cut);
        }
        return cuts;
    }

    bool occursIn(const Range& r, const QString& separator) const
    {
        const qsizetype at = text_.indexOf(separator, r.first);
        return at >= 0 && at + separator.size() <= r.second;
    }

    void split(const Range& r, qsizetype firstSeparator)
    {
        const QStringList& seps = settings_.separators;
        // Falls back to the last separator when none occurs, so the list must not be empty.
        qsizetype chosen = seps.size() - 1;
        for (qsizetype i = firstSeparator; i < seps.size(); ++i) {
            if (seps[i].isEmpty() || occursIn(r, seps[i])) {
                chosen = i;
                break;
            }
        }
        const bool more = !seps[chosen].isEmpty() && chosen + 1 < seps.size();
        QList<Range> pieces;
        qsizetype start = r.first;
        for (const qsizetype cut : cutsOf(r, seps[chosen])) {
            pieces.append({start, cut});
            start = cut;
        }
        if (start < r.second)
            pieces.append({start, r.second});

        QList<Range> good;
        for (const Range& piece : pieces) {
            // A piece of exactly chunkSize is still split further, although merge accepts a total
            // of exactly chunkSize.
            if (length(piece) < settings_.chunkSize) {
                good.append(piece);
                continue;
            }
            // Short pieces gathered so far are flushed before the long one, which keeps chunks in
            // text order; no overlap is carried across a long piece.
            merge(good);
            good.clear();
            // With no finer separator left, the piece is kept whole, even above chunkSize.
            if (more)
                split(piece, chosen + 1);
            else
                keep(piece);
        }
        merge(good);
    }

    // Contiguous pieces into chunks; each chunk after the first keeps the
    // previous one's trailing pieces up to the overlap.
    void merge(const QList<Range>& pieces)
    {
        std::deque<std::pair<Range, qsizetype>> current; // piece and its length
        qsizetype total = 0;
        for (const Range& piece : pieces) {
            const qsizetype len = length(piece);
            if (total + len > settings_.chunkSize && !current.empty()) {
                keep({current.front().first.first, current.back().first.second});
                // Drops leading pieces until the rest fits the overlap and leaves room for the new
                // piece. With size 10, overlap 4 and lengths 4, 3, 5: 7 + 5 exceeds 10, so 4 + 3
                // is kept, the 4 is dropped, and the next chunk is 3 + 5.
                while (total > settings_.chunkOverlap || (total + len > settings_.chunkSize && total > 0)) {
                    total -= current.front().second;
                    current.pop_front();
                }
            }
            current.push_back({piece, len});
            total += len;
        }
        if (!current.empty())
            keep({current.front().first.first, current.back().first.second});
    }

    void keep(Range r)
    {
        // Trimming moves only the ends of the range, so offsets still point into the original
        // text; a range of nothing but whitespace gives no chunk.
        while (r.first < r.second && text_[r.first].isSpace())
            ++r.first;
        while (r.second > r.first && text_[r.second - 1].isSpace())
            --r.second;
        if (r.first < r.second)
            chunks_.append(r);
    }

    const QString& text_;
    const TextSplitter::Settings& settings_;
    const QVector<qsizetype> boundaries_;
    QList<Range> chunks_;
};

} // namespace

QList<std::pair<qsizetype, qsizetype>> TextSplitter::splitRanges(const QString& text) const
{
    if (text.isEmpty())
        return {};
    return Splitting(text, settings_).run();
}

QStringList TextSplitter::splitText(const QString& text) const
{
    QStringList chunks;
    for (const auto& [begin, end] : splitRanges(text))
        chunks.append(text.mid(begin, end - begin));
    return chunks;
}

} // namespace vantorel::command
