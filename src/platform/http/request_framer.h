#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>

namespace vantorel::platform {

// What one request may bring before the server reads it whole. Zero means no limit.
struct RequestLimits {
    qsizetype maxRequestLine = 0; // method, target and version: longer is 414
    qsizetype maxHeaderBytes = 0; // every header line together: more is 431
    int maxHeaderCount = 0;       // more header lines is 431, too
    // The largest body a request to `target` ("/path?query") may carry: larger is 413.
    std::function<qint64(QByteArrayView method, QByteArrayView target)> maxBody;

    bool any() const { return maxRequestLine > 0 || maxHeaderBytes > 0 || maxHeaderCount > 0 || maxBody; }
};

// Follows the HTTP/1.1 framing of one connection's bytes as they arrive (request
// line, header lines, a body by Content-Length or in chunks, the next request),
// so that a request over a limit is refused before its bytes are buffered.
// After a web-socket upgrade the bytes are no longer HTTP and pass unread.
class RequestFramer {
public:
    struct Refusal {
        int status = 400;
        QByteArray message;
    };

    explicit RequestFramer(RequestLimits limits);

    // The next bytes of the connection; a refusal once a limit or the framing
    // is broken (and for every later call).
    std::optional<Refusal> feed(QByteArrayView bytes);

private:
    enum class State { RequestLine, Headers, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Passthrough, Refused };

    std::optional<Refusal> refuse(int status, const char* message);
    std::optional<Refusal> lineComplete();
    std::optional<Refusal> headersComplete();
    std::optional<Refusal> requestLine();
    std::optional<Refusal> headerLine();
    std::optional<Refusal> chunkSizeLine();
    qsizetype lineLimit() const;

    RequestLimits limits_;
    State state_ = State::RequestLine;
    std::optional<Refusal> refusal_;
    QByteArray line_;        // the line being read, without its line end
    QByteArray method_;
    QByteArray target_;
    qsizetype headerBytes_ = 0;
    int headerCount_ = 0;
    std::optional<qint64> contentLength_;
    bool chunked_ = false;
    bool webSocket_ = false;
    qint64 bodyLimit_ = -1;  // -1: none
    qint64 bodyRead_ = 0;    // chunked: the data of every chunk so far
    qint64 remaining_ = 0;   // bytes left of the body or of the current chunk
};

} // namespace vantorel::platform
