#include "common/knowledge/text_splitter.h"

#include "core/text.h"

#include <algorithm>
#include <deque>

namespace vantorel::common::knowledge {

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
        split({0, boundaries_.size() - 1}, 0);
        return chunks_;
    }

private:
    // Ranges below are pairs of indexes into the boundary table, so a
    // range's length in clusters is their difference.
    static qsizetype length(const Range& r) { return r.second - r.first; }
    qsizetype offset(qsizetype boundary) const { return boundaries_[boundary]; }
    // The index of the start of the cluster holding a UTF-16 offset.
    qsizetype clusterOf(qsizetype at) const
    {
        return (std::upper_bound(boundaries_.begin(), boundaries_.end(), at) - boundaries_.begin()) - 1;
    }

    // Cuts (boundary indexes) of `separator` inside r, after its start.
    QList<qsizetype> cutsOf(const Range& r, const QString& separator) const
    {
        QList<qsizetype> cuts;
        if (separator.isEmpty()) {
            cuts.reserve(length(r));
            for (qsizetype i = r.first + 1; i < r.second; ++i)
                cuts.append(i);
            return cuts;
        }
        const qsizetype end = offset(r.second);
        for (qsizetype at = text_.indexOf(separator, offset(r.first)); at >= 0 && at + separator.size() <= end;
             at = text_.indexOf(separator, at + separator.size())) {
            const qsizetype cut = clusterOf(at);
            if (cut > r.first && (cuts.isEmpty() || cuts.last() != cut))
                cuts.append(cut);
        }
        return cuts;
    }

    bool occursIn(const Range& r, const QString& separator) const
    {
        const qsizetype at = text_.indexOf(separator, offset(r.first));
        return at >= 0 && at + separator.size() <= offset(r.second);
    }

    void split(const Range& r, qsizetype firstSeparator)
    {
        const QStringList& seps = settings_.separators;
        qsizetype chosen = seps.size() - 1;
        for (qsizetype i = firstSeparator; i < seps.size(); ++i) {
            if (seps[i].isEmpty() || occursIn(r, seps[i])) {
                chosen = i;
                break;
            }
        }
        if (seps[chosen].isEmpty() && settings_.chunkSize > 1) {
            mergeClusters(r);
            return;
        }
        const bool more = chosen + 1 < seps.size();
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
            if (length(piece) < settings_.chunkSize) {
                good.append(piece);
                continue;
            }
            merge(good);
            good.clear();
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
        std::deque<Range> current;
        qsizetype total = 0;
        for (const Range& piece : pieces) {
            const qsizetype len = length(piece);
            if (total + len > settings_.chunkSize && !current.empty()) {
                keep({current.front().first, current.back().second});
                while (total > settings_.chunkOverlap || (total + len > settings_.chunkSize && total > 0)) {
                    total -= length(current.front());
                    current.pop_front();
                }
            }
            current.push_back(piece);
            total += len;
        }
        if (!current.empty())
            keep({current.front().first, current.back().second});
    }

    // merge() over pieces of one cluster each, without listing them: windows
    // of chunkSize clusters, each starting chunkOverlap before the previous end.
    void mergeClusters(const Range& r)
    {
        const qsizetype step = std::max<qsizetype>(1, settings_.chunkSize - settings_.chunkOverlap);
        for (qsizetype begin = r.first;; begin += step) {
            const qsizetype end = std::min(begin + settings_.chunkSize, r.second);
            keep({begin, end});
            if (end >= r.second)
                break;
        }
    }

    // Stores a chunk as UTF-16 offsets, trimmed.
    void keep(const Range& r)
    {
        qsizetype begin = offset(r.first), end = offset(r.second);
        while (begin < end && text_[begin].isSpace())
            ++begin;
        while (end > begin && text_[end - 1].isSpace())
            --end;
        if (begin < end)
            chunks_.append({begin, end});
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

} // namespace vantorel::common::knowledge
