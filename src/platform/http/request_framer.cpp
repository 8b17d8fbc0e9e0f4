/*
 * Tracks where one connection stands in its HTTP/1.1 requests with a state machine. feed()
 * collects bytes up to a line feed in line_, and lineComplete() hands the line to the step for the
 * current state, which picks the next state. Body and chunk data are not stored but counted down
 * in remaining_, and at zero the framing moves on within the same call. A refusal is final: the
 * state stays Refused and feed() repeats the stored answer.
 */
#include "platform/http/request_framer.h"

#include <QList>

#include <limits>

namespace vantorel::platform {

namespace {

// Lines the limits do not cover (chunk sizes, trailers, lines when no limit is set) are still bounded.
constexpr qsizetype kMaxOtherLine = 64 * 1024;

QByteArrayView trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.chop(1);
    return v;
}

// A decimal or hexadecimal number without sign, or nullopt when it is not one or does not fit.
std::optional<qint64> parseCount(QByteArrayView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return std::nullopt;
        // Tests before multiplying, because signed overflow is undefined. In base 10 a value of
        // 922337203685477580 may still take the digit 7, which gives the largest qint64, but not
        // 8.
        if (value > (std::numeric_limits<qint64>::max() - d) / base)
            return std::nullopt;
        value = value * base + d;
    }
    return value;
}

// Whether a comma list of tokens ("keep-alive, Upgrade") holds `token`, ignoring case.
bool containsToken(QByteArrayView list, QByteArrayView token)
{
    // Whole items are compared, so "websocket2" does not count as "websocket".
    for (const QByteArray& item : QByteArray(list.data(), list.size()).split(','))
        if (QByteArrayView(item).trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

RequestFramer::RequestFramer(RequestLimits limits) : limits_(std::move(limits)) {}

std::optional<RequestFramer::Refusal> RequestFramer::refuse(int status, const char* message)
{
    state_ = State::Refused;
    refusal_ = Refusal{status, QByteArray(message)};
    return refusal_;
}

qsizetype RequestFramer::lineLimit() const
{
    if (state_ == State::RequestLine && limits_.maxRequestLine > 0)
        return limits_.maxRequestLine;
    // Header lines share one budget. With maxHeaderBytes 100 and a first line of 58 characters,
    // headerLine() counts 60 and the next line may hold 40, its CR included.
    if (state_ == State::Headers && limits_.maxHeaderBytes > 0)
        return limits_.maxHeaderBytes - headerBytes_;
    return kMaxOtherLine;
}

std::optional<RequestFramer::Refusal> RequestFramer::feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        switch (state_) {
        case State::Refused:
            return refusal_;
        case State::Passthrough:
            return std::nullopt;
        case State::Body:
        case State::ChunkData: {
            // One call may end inside the body or run past it: with 10 bytes remaining and 25 at
            // hand, 10 are skipped and the other 15 are read as what follows.
            const qint64 take = std::min<qint64>(remaining_, bytes.size());
            remaining_ -= take;
            bytes = bytes.sliced(take);
            if (remaining_ == 0)
                state_ = state_ == State::Body ? State::RequestLine : State::ChunkDataEnd;
            break;
        }
        default: {
            const qsizetype end = bytes.indexOf('\n');
            const QByteArrayView piece = end < 0 ? bytes : bytes.first(end);
            // The check comes before the append and covers unfinished lines too, so a sender that
            // leaves out the line feed cannot grow line_ past the limit.
            if (line_.size() + piece.size() > lineLimit()) {
                if (state_ == State::RequestLine)
                    return refuse(414, "The request line is too long");
                if (state_ == State::Headers)
                    return refuse(431, "The request headers are too large");
                return refuse(400, "A line of the request is too long");
            }
            line_.append(piece.data(), piece.size());
            if (end < 0)
                return std::nullopt;
            bytes = bytes.sliced(end + 1);
            // The CR is looked for in the joined line, so it is dropped even when it arrived in an
            // earlier call than its LF.
            if (line_.endsWith('\r'))
                line_.chop(1);
            if (auto refused = lineComplete())
                return refused;
            // Cleared after lineComplete(), whose steps read line_.
            line_.clear();
        }
        }
    }
    // An empty piece skips the loop, so an earlier refusal has to be reported here.
    return state_ == State::Refused ? refusal_ : std::nullopt;
}

std::optional<RequestFramer::Refusal> RequestFramer::lineComplete()
{
    switch (state_) {
    case State::RequestLine:
        return requestLine();
    case State::Headers:
        return line_.isEmpty() ? headersComplete() : headerLine();
    case State::ChunkSize:
        return chunkSizeLine();
    case State::ChunkDataEnd:
        // What stands between the counted data and the line feed must be empty. A chunk of size 5
        // sent as "hello!" leaves "!" here and is refused.
        if (!line_.isEmpty())
            return refuse(400, "A chunk is longer than its size");
        state_ = State::ChunkSize;
        return std::nullopt;
    case State::Trailers:
        if (line_.isEmpty())
            state_ = State::RequestLine;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<RequestFramer::Refusal> RequestFramer::requestLine()
{
    if (line_.isEmpty())
        return std::nullopt; // blank lines between requests are allowed
    const qsizetype space = line_.indexOf(' ');
    const qsizetype lastSpace = line_.lastIndexOf(' ');
    // The target lies between the first and the last space. In "GET /a HTTP/1.1" these are at 3
    // and 6, giving the two bytes "/a". A line with one space, or starting with one, is refused.
    if (space <= 0 || lastSpace <= space)
        return refuse(400, "Malformed request line");
    method_ = line_.first(space);
    target_ = line_.sliced(space + 1, lastSpace - space - 1).trimmed();
    // Connections carry several requests, so what the last one's headers set is reset. A
    // Content-Length left over from it would clash with the new one in headerLine().
    headerBytes_ = 0;
    headerCount_ = 0;
    contentLength_.reset();
    chunked_ = false;
    webSocket_ = false;
    state_ = State::Headers;
    return std::nullopt;
}

std::optional<RequestFramer::Refusal> RequestFramer::headerLine()
{
    // The 2 stands for the CR and LF, and is added even when the line ended in LF alone.
    headerBytes_ += line_.size() + 2;
    ++headerCount_;
    if (limits_.maxHeaderCount > 0 && headerCount_ > limits_.maxHeaderCount)
        return refuse(431, "The request has too many headers");
    const qsizetype colon = line_.indexOf(':');
    if (colon <= 0)
        return std::nullopt; // the server's own parser refuses it
    const QByteArray name = line_.first(colon).trimmed().toLower();
    const QByteArrayView value = trimmed(QByteArrayView(line_).sliced(colon + 1));
    if (name == "content-length") {
        const std::optional<qint64> length = parseCount(value, 10);
        // A repeated Content-Length passes if the number is the same, as with "5" and "05". Two
        // different lengths would leave the end of the body undecided.
        if (!length || (contentLength_ && *contentLength_ != *length))
            return refuse(400, "Invalid Content-Length");
        contentLength_ = length;
    } else if (name == "transfer-encoding") {
        // Once seen, "chunked" sticks, so a further Transfer-Encoding line without it does not
        // undo it.
        chunked_ = chunked_ || containsToken(value, "chunked");
    } else if (name == "upgrade") {
        webSocket_ = containsToken(value, "websocket");
    }
    return std::nullopt;
}

std::optional<RequestFramer::Refusal> RequestFramer::headersComplete()
{
    // An upgrade request that announces a body is framed like any other, since its next bytes are
    // still that body.
    if (webSocket_ && !chunked_ && contentLength_.value_or(0) == 0) {
        state_ = State::Passthrough;
        return std::nullopt;
    }
    // Asked once per request, when method and target are known. A negative answer means no limit,
    // while 0 refuses any body that is not empty.
    bodyLimit_ = limits_.maxBody ? limits_.maxBody(method_, target_) : -1;
    // Chunked framing takes precedence: a Content-Length sent beside it is not used.
    if (chunked_) {
        bodyRead_ = 0;
        state_ = State::ChunkSize;
        return std::nullopt;
    }
    const qint64 length = contentLength_.value_or(0);
    if (bodyLimit_ >= 0 && length > bodyLimit_)
        return refuse(413, "The request body is too large");
    remaining_ = length;
    // Without a body the next line already belongs to a new request.
    state_ = length > 0 ? State::Body : State::RequestLine;
    return std::nullopt;
}

std::optional<RequestFramer::Refusal> RequestFramer::chunkSizeLine()
{
    const qsizetype semicolon = line_.indexOf(';');
    // A chunk extension after the semicolon is cut off: "1A;x=1" is read as hexadecimal 1A, or 26
    // bytes.
    const std::optional<qint64> size = parseCount(trimmed(QByteArrayView(line_).first(semicolon < 0 ? line_.size() : semicolon)), 16);
    if (!size)
        return refuse(400, "Invalid chunk size");
    // Compares with what is left instead of adding first, so a huge size cannot overflow the sum.
    // With a limit of 100 and 60 read, a chunk of 40 passes and one of 41 is refused before its
    // data arrives.
    if (bodyLimit_ >= 0 && *size > bodyLimit_ - bodyRead_)
        return refuse(413, "The request body is too large");
    bodyRead_ += *size;
    if (*size == 0) {
        state_ = State::Trailers;
        return std::nullopt;
    }
    remaining_ = *size;
    state_ = State::ChunkData;
    return std::nullopt;
}

} // namespace vantorel::platform
