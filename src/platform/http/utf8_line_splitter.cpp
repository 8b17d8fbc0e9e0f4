/*
 * Decodes a byte stream and cuts it into lines across arbitrary piece boundaries. feed() first
 * settles whether a byte-order mark leads the stream, then decodes and scans for line ends,
 * keeping the unfinished rest in partial_. The decoder holds the bytes of an incomplete character.
 * finish() must come last, as it checks for a cut-off character and releases the rest.
 */
#include "platform/http/utf8_line_splitter.h"

#include "core/error.h"

namespace vantorel::platform {

namespace {
const QByteArray kBom = "\xEF\xBB\xBF";
}

Utf8LineSplitter::Utf8LineSplitter(qsizetype maxLineLength) : maxLineLength_(maxLineLength) {}

QStringList Utf8LineSplitter::feed(QByteArrayView bytes)
{
    QByteArrayView input = bytes;
    QByteArray held;
    if (!started_) {
        leading_ += QByteArray(bytes.data(), bytes.size());
        // While the bytes so far could still become the mark, nothing is decoded. After EF BB the
        // next byte decides, and bytes held back are then decoded together with it.
        if (leading_.size() < kBom.size() && kBom.startsWith(leading_))
            return {};
        started_ = true;
        held = leading_.startsWith(kBom) ? leading_.mid(kBom.size()) : leading_;
        leading_.clear();
        // input is a view, so held has to live until the decoding below.
        input = held;
    }
    const QString text = decoder_.decode(input);
    if (decoder_.hasError())
        throw Error(QStringLiteral("The stream is not valid UTF-8"), QStringLiteral("utf8"));

    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // After "ab\r" the line "ab" is already out. If the next piece is "\ncd", its LF is
        // skipped here instead of yielding an empty line, and "cd" waits in partial_.
        if (c == QLatin1Char('\n') && afterCr_ && i == start && partial_.isEmpty()) {
            afterCr_ = false; // the LF of a CRLF whose CR ended the previous line
            start = i + 1;
            continue;
        }
        afterCr_ = false;
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        partial_ += QStringView(text).mid(start, i - start);
        lines.append(std::exchange(partial_, QString()));
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            else
                afterCr_ = true;
        }
        start = i + 1;
    }
    partial_ += QStringView(text).mid(start);
    if (partial_.size() > maxLineLength_)
        throw Error(QStringLiteral("A line of the stream is longer than %1 characters").arg(maxLineLength_),
                    QStringLiteral("too_large"));
    return lines;
}

QStringList Utf8LineSplitter::finish()
{
    QStringList lines;
    if (!started_ && !leading_.isEmpty()) {
        // Set first, or feed() would hold these bytes back again. They are an incomplete mark, so
        // the checks below then throw.
        started_ = true;
        const QByteArray rest = std::exchange(leading_, QByteArray());
        lines = feed(rest);
    }
    if (decoder_.hasError())
        throw Error(QStringLiteral("The stream is not valid UTF-8"), QStringLiteral("utf8"));
    // A character cut off by the end of the stream: the decoder still holds its
    // first bytes, and a plain LF after them does not decode as itself.
    const QString tail = decoder_.decode(QByteArrayView("\n", 1));
    if (decoder_.hasError() || tail != QLatin1String("\n"))
        throw Error(QStringLiteral("The stream is not valid UTF-8"), QStringLiteral("utf8"));
    // Text that ended with a line end leaves partial_ empty and adds no extra line.
    if (!partial_.isEmpty())
        lines.append(std::exchange(partial_, QString()));
    return lines;
}

} // namespace vantorel::platform
