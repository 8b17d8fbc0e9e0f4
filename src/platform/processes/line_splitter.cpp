/*
 * Collects bytes into lines across calls: feed() keeps the unfinished tail in partial_ for the
 * next chunk, and finish() hands it out and clears the state.
 */
#include "platform/processes/line_splitter.h"

namespace vantorel::platform {

QList<QByteArray> LineSplitter::feed(const QByteArray& chunk)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    if (pendingCr_) {
        pendingCr_ = false;
        if (!chunk.isEmpty() && chunk.front() == '\n')
            start = 1; // the LF of a CR LF split between chunks
    }
    for (qsizetype i = start; i < chunk.size(); ++i) {
        const char c = chunk[i];
        if (c != '\n' && c != '\r')
            continue;
        partial_.append(chunk.constData() + start, i - start);
        lines.append(partial_);
        partial_.clear();
        if (c == '\r') {
            if (i + 1 == chunk.size()) {
                // The line itself is already given out; only a possible LF is awaited. "a\r" then
                // "\nb" gives "a" once and keeps "b", with no empty line between.
                pendingCr_ = true;
            } else if (chunk[i + 1] == '\n') {
                ++i;
            }
        }
        start = i + 1;
    }
    partial_.append(chunk.constData() + start, chunk.size() - start);
    return lines;
}

QList<QByteArray> LineSplitter::finish()
{
    pendingCr_ = false;
    QList<QByteArray> lines;
    if (!partial_.isEmpty())
        lines.append(partial_);
    partial_.clear();
    return lines;
}

} // namespace vantorel::platform
