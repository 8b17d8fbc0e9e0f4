#pragma once

#include "core/error.h"
#include "core/state/stream.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QHttpMultiPart;
class QNetworkAccessManager;

// Calls to outside services: a streamed call that hands over the status and
// headers first and then the body in pieces, and a one-shot call on top of it
// that reads the whole answer and retries what may be retried.
namespace vantorel::platform {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The time limits of every call: the first byte of the answer within
// `firstByte`, then no pause between bytes longer than `idle` (0: no limit).
struct HttpTimeouts {
    std::chrono::milliseconds firstByte{std::chrono::seconds(60)};
    std::chrono::milliseconds idle{std::chrono::seconds(120)};

    // The limits of calls that set none (tests shorten them).
    static HttpTimeouts& defaults();
};

struct HttpCallRequest {
    QByteArray method = "POST";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // A multipart/form-data body in place of `body`: made afresh for every
    // attempt (a form's devices are read once) and owned by its reply.
    std::function<QHttpMultiPart*()> multipart;
    std::optional<HttpTimeouts> timeouts;
    // A non-2xx answer's body is read whole into the error; false aborts at once.
    bool readErrorBody = true;
    // Redirects followed (never to a less safe scheme); 0 hands a 3xx back as a failed status.
    int maxRedirects = 50;
    // A longer body ends the call with a Network error; 0 means no limit.
    qint64 maxBodyBytes = 0;
};

struct HttpResponseHead {
    int status = 0;
    HttpHeaders headers;
    QByteArray header(const QByteArray& name) const; // case-insensitive; empty when absent
};

// One item of a streamed call: the head first (and only once), then body pieces.
struct HttpStreamItem {
    std::optional<HttpResponseHead> head;
    QByteArray bytes;
};

// A failed call: a non-2xx status (with its headers and body), no answer, or a time limit.
class HttpCallError : public Error {
public:
    enum class Kind { Status, Network, Timeout };

    HttpCallError(Kind kind, QString message, int status = 0, HttpHeaders headers = {}, QByteArray body = {});

    Kind kind() const noexcept { return kind_; }
    int status() const noexcept { return status_; }
    const HttpHeaders& headers() const noexcept { return headers_; }
    QByteArray header(const QByteArray& name) const;
    const QByteArray& body() const noexcept { return body_; }

private:
    Kind kind_;
    int status_;
    HttpHeaders headers_;
    QByteArray body_;
};

// The request is sent when the stream is listened to. A non-2xx status, a
// failure to connect, a broken body or a time limit ends the stream with an
// HttpCallError. Cancelling the subscription aborts the reply at once: the
// connection closes and nothing more is delivered. Nothing is retried.
state::Stream<HttpStreamItem> streamHttp(QNetworkAccessManager& network, HttpCallRequest request);

struct HttpResult {
    HttpResponseHead head;
    QByteArray body;
};

// When a failed one-shot call is tried again.
struct RetryPolicy {
    int maxRetries = 2;
    // Retried: 408, 409, 429 (but not an exhausted quota), 5xx, no answer, a
    // time limit; a "x-should-retry" header overrides. The wait is the
    // answer's retry-after-ms or retry-after, else 0.5 s doubling up to 8 s.
    static bool shouldRetry(const HttpCallError& error);
    static std::chrono::milliseconds delay(const HttpCallError& error, int attempt);
};

// The whole answer of a 2xx status; the last failure otherwise.
QCoro::Task<HttpResult> sendHttp(QNetworkAccessManager& network, HttpCallRequest request, RetryPolicy policy = {});

// One attempt, nothing retried; an answer of any status is a result (a non-2xx
// one with its headers and body). Throws only without an answer or past a time limit.
QCoro::Task<HttpResult> sendHttpOnce(QNetworkAccessManager& network, HttpCallRequest request);

// The manager that calls to outside services share, owned by the application object.
QNetworkAccessManager& outsideNetwork();

// The path joined to a base address: a base with or without a trailing "/" gives the same address.
QUrl joinUrl(const QString& base, const QString& path);

// "a=1&b=2": every name and value percent-encoded, in the given order (a form
// body of application/x-www-form-urlencoded, or a query string).
QByteArray formEncoded(const QList<std::pair<QString, QString>>& fields);

// The standard reason phrase of a status ("Not Found"); the number for one it does not know.
QString reasonPhrase(int status);

// The error as an exception of its own type (an HttpCallError stays one).
std::exception_ptr exceptionOf(const Error& error);

} // namespace vantorel::platform
