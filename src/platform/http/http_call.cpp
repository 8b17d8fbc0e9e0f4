/*
 * Sends HTTP requests through Qt and delivers the answers as a stream of pieces or as one whole
 * result. Each listen on a stream creates a StreamedCall, which turns the reply's signals into a
 * head, body pieces and an end, with a single timer guarding first the wait for the answer and
 * then its pauses. sendOnce gathers such a stream into one result, sendHttp repeats it as
 * RetryPolicy decides, and sendHttpOnce turns a failed status back into a result. Failures travel
 * as HttpCallError, because the retry decision reads its kind, headers and body.
 */
#include "platform/http/http_call.h"

#include "core/async/completion.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace vantorel::platform {

namespace {

QByteArray headerOf(const HttpHeaders& headers, const QByteArray& name)
{
    // A linear scan in the order received: when a header occurs twice, the first one wins.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString seconds(std::chrono::milliseconds ms)
{
    // Six significant digits without trailing zeros: 1500 ms gives "1.5" and 60000 ms gives "60".
    return QString::number(double(ms.count()) / 1000.0, 'g', 6);
}

// One streamed call: the reply, its time limit, and the sink it feeds.
class StreamedCall : public std::enable_shared_from_this<StreamedCall> {
public:
    StreamedCall(QNetworkAccessManager& network, HttpCallRequest request, state::StreamSink<HttpStreamItem> sink)
        : network_(network), request_(std::move(request)), sink_(std::move(sink)),
          timeouts_(request_.timeouts.value_or(HttpTimeouts::defaults()))
    {
    }

    ~StreamedCall() { drop(); }

    // Must run on an object already held by a shared_ptr, since weak_from_this() gives an empty
    // pointer otherwise and the handlers would then do nothing.
    void start()
    {
        QNetworkRequest http(request_.url);
        if (request_.maxRedirects > 0) {
            http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            http.setMaximumRedirectsAllowed(request_.maxRedirects);
        } else {
            http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        }
        for (const auto& [key, value] : request_.headers)
            http.setRawHeader(key, value);
        if (request_.multipart) {
            QHttpMultiPart* form = request_.multipart();
            reply_ = network_.sendCustomRequest(http, request_.method, form);
            // The form has to live as long as Qt reads from it, so the reply owns it and deletes
            // it along with itself.
            form->setParent(reply_);
        } else {
            reply_ = request_.method == "GET" && request_.body.isEmpty()
                         ? network_.get(http)
                         : network_.sendCustomRequest(http, request_.method, request_.body);
        }
        // The handlers hold the call weakly, so a signal cannot keep it alive, and one that
        // arrives after its end is ignored. While a handler runs, the locked pointer keeps the
        // object in place.
        const std::weak_ptr<StreamedCall> weak = weak_from_this();
        const auto on = [weak](void (StreamedCall::*handler)()) {
            return [weak, handler] {
                if (const auto self = weak.lock())
                    ((*self).*handler)();
            };
        };
        connections_ = {QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, on(&StreamedCall::onMetaData)),
                        QObject::connect(reply_, &QIODevice::readyRead, reply_, on(&StreamedCall::onReadyRead)),
                        QObject::connect(reply_, &QNetworkReply::finished, reply_, on(&StreamedCall::onFinished))};
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, on(&StreamedCall::onTimeout));
        // This limit runs until onMetaData() accepts a head; from then on restartIdleTimer()
        // governs the same timer.
        timer_.start(timeouts_.firstByte);
    }

    void cancel()
    {
        // Set first, so that a handler further up the stack sees the end as soon as a listener's
        // callback returns. No event goes to the sink.
        ended_ = true;
        drop();
    }

private:
    // Accepts the head of the final answer, once. It runs on the reply's signal and also from
    // onReadyRead(), so head_ guards against handing it over twice.
    void onMetaData()
    {
        if (ended_ || head_)
            return;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status code there is no head to report yet; head_ stays empty and a later
        // signal tries again.
        if (!status.isValid())
            return;
        // A redirect being followed: the head of its target comes next.
        if (request_.maxRedirects > 0 && status.toInt() >= 300 && status.toInt() < 400
            && reply_->hasRawHeader("Location"))
            return;
        restartIdleTimer();
        HttpResponseHead head;
        head.status = status.toInt();
        for (const auto& pair : reply_->rawHeaderPairs())
            head.headers.emplaceBack(pair.first, pair.second);
        head_ = head;
        // The head of a non-2xx answer is not sent to the listener. It stays in head_ while
        // onReadyRead() collects the body, and onFinished() then reports both in one error.
        if (!isOk()) {
            if (!request_.readErrorBody)
                fail(statusError());
            return;
        }
        sink_.add(HttpStreamItem{head, {}});
    }

    void onReadyRead()
    {
        if (ended_)
            return;
        // Makes sure the head goes out before any body bytes. The listener may cancel while
        // receiving it, which sets reply_ to null, hence the second check of ended_ before the
        // reply is read.
        onMetaData();
        if (ended_ || !head_)
            return;
        restartIdleTimer();
        const QByteArray bytes = reply_->readAll();
        if (!isOk()) {
            errorBody_ += bytes;
            return;
        }
        received_ += bytes.size();
        // Checked before the piece is passed on: with a limit of 10, pieces of 6 and 5 bytes
        // deliver the first 6, then fail at 11.
        if (request_.maxBodyBytes > 0 && received_ > request_.maxBodyBytes) {
            fail(HttpCallError(HttpCallError::Kind::Network,
                               QStringLiteral("The answer of %1 is larger than %2 bytes").arg(request_.url.host()).arg(request_.maxBodyBytes),
                               head_->status, head_->headers));
            return;
        }
        if (!bytes.isEmpty())
            sink_.add(HttpStreamItem{std::nullopt, bytes});
    }

    void onFinished()
    {
        if (ended_)
            return;
        // Takes in the bytes that are still unread, and the head if no earlier signal brought it.
        // This can itself end the call, so ended_ is checked again.
        onReadyRead();
        if (ended_)
            return;
        // Closing the sink may make the listener release the call; this reference keeps the
        // members valid until the method returns.
        const auto self = shared_from_this();
        if (!head_) {
            fail(HttpCallError(HttpCallError::Kind::Network,
                               QStringLiteral("Could not reach %1: %2").arg(request_.url.host(), reply_->errorString())));
            return;
        }
        // Comes before the check of the reply's error, because Qt also reports 4xx and 5xx answers
        // as network errors. In the other order they would lose their Status kind and their body.
        if (!isOk()) {
            fail(statusError());
            return;
        }
        const QNetworkReply::NetworkError error = reply_->error();
        if (error != QNetworkReply::NoError) {
            // A transport failure after the head: the body is broken off.
            fail(HttpCallError(HttpCallError::Kind::Network,
                               QStringLiteral("The connection to %1 was lost: %2").arg(request_.url.host(), reply_->errorString()),
                               head_->status, head_->headers));
            return;
        }
        // Marked as ended before the sink closes, so a cancel() coming out of that close finds
        // nothing left to abort.
        ended_ = true;
        drop();
        sink_.close();
    }

    void onTimeout()
    {
        if (ended_)
            return;
        // Whether head_ is set tells which of the two limits ran out. Before the head there is no
        // status to report, so the error carries 0 and no headers.
        fail(HttpCallError(HttpCallError::Kind::Timeout,
                           head_ ? QStringLiteral("No data from %1 for %2 s").arg(request_.url.host(), seconds(timeouts_.idle))
                                 : QStringLiteral("No answer from %1 within %2 s").arg(request_.url.host(), seconds(timeouts_.firstByte)),
                           head_ ? head_->status : 0, head_ ? head_->headers : HttpHeaders{}));
    }

    // A zero idle limit means none: once the answer started it may take its time.
    void restartIdleTimer()
    {
        if (timeouts_.idle.count() > 0)
            timer_.start(timeouts_.idle);
        else
            timer_.stop();
    }

    bool isOk() const { return head_ && head_->status >= 200 && head_->status < 300; }

    // Needs head_ to be set. The body is what has been collected so far, which is nothing when the
    // call fails straight from onMetaData().
    HttpCallError statusError() const
    {
        return HttpCallError(HttpCallError::Kind::Status, QStringLiteral("HTTP status %1").arg(head_->status),
                             head_->status, head_->headers, errorBody_);
    }

    // The single way to end with an error. Callers build the error, including the reply's error
    // text, before drop() sets reply_ to null.
    void fail(const HttpCallError& error)
    {
        const auto self = shared_from_this(); // the listener may drop the last owner
        ended_ = true;
        drop();
        sink_.addError(error);
        sink_.close();
    }

    // Stops the timer and aborts the reply without signalling this call again.
    void drop()
    {
        timer_.stop();
        if (!reply_)
            return;
        // Cleared before abort(), so a nested drop() returns early. abort() emits finished, which
        // is why the handlers are disconnected before it.
        QNetworkReply* reply = std::exchange(reply_, nullptr);
        // Only our own connections: the reply's internal ones carry the abort to the connection.
        for (const QMetaObject::Connection& c : connections_)
            QObject::disconnect(c);
        if (reply->isRunning())
            reply->abort();
        // Deleted later rather than here, because drop() often runs inside one of this reply's own
        // signals.
        reply->deleteLater();
    }

    QNetworkAccessManager& network_;
    HttpCallRequest request_;
    state::StreamSink<HttpStreamItem> sink_;
    HttpTimeouts timeouts_;
    // Null before start() and after drop(); the handlers check ended_ before they use it.
    QNetworkReply* reply_ = nullptr;
    QList<QMetaObject::Connection> connections_;
    QTimer timer_;
    // Set once, by the final answer and not by a redirect that is being followed.
    std::optional<HttpResponseHead> head_;
    QByteArray errorBody_;
    // Body bytes of a 2xx answer so far, compared with maxBodyBytes.
    qint64 received_ = 0;
    bool ended_ = false;
};

} // namespace

HttpTimeouts& HttpTimeouts::defaults()
{
    // One shared, changeable object. A StreamedCall copies the limits when it is built, so a
    // change affects later calls and not running ones.
    static HttpTimeouts timeouts;
    return timeouts;
}

QByteArray HttpResponseHead::header(const QByteArray& name) const { return headerOf(headers, name); }

// The error code handed to Error follows from the kind: a 503 answer gives "http_503", the other
// two kinds give fixed words.
HttpCallError::HttpCallError(Kind kind, QString message, int status, HttpHeaders headers, QByteArray body)
    : Error(std::move(message), kind == Kind::Status    ? QStringLiteral("http_%1").arg(status)
                                : kind == Kind::Timeout ? QStringLiteral("timeout")
                                                        : QStringLiteral("network")),
      kind_(kind), status_(status), headers_(std::move(headers)), body_(std::move(body))
{
}

QByteArray HttpCallError::header(const QByteArray& name) const { return headerOf(headers_, name); }

state::Stream<HttpStreamItem> streamHttp(QNetworkAccessManager& network, HttpCallRequest request)
{
    // The request is copied into the stream, so each listen starts from the same one. The network
    // manager is held by reference and must outlive the stream.
    return state::Stream<HttpStreamItem>([&network, request](state::StreamSink<HttpStreamItem> sink) {
        auto call = std::make_shared<StreamedCall>(network, request, std::move(sink));
        call->start();
        // This function holds the lasting reference to the call, as the signal handlers have only
        // weak ones.
        return std::function<void()>([call] { call->cancel(); });
    });
}

bool RetryPolicy::shouldRetry(const HttpCallError& error)
{
    // The server's own word comes before every other rule: "true" retries even a 400, "false"
    // stops even a 503. Other values are ignored.
    const QByteArray should = error.header("x-should-retry").trimmed().toLower();
    if (should == "true")
        return true;
    if (should == "false")
        return false;
    if (error.kind() != HttpCallError::Kind::Status)
        return true;
    const int status = error.status();
    if (status == 429) {
        // A spent quota (billing) does not come back by waiting.
        const QJsonObject body = QJsonDocument::fromJson(error.body()).object();
        // The code is read from an "error" object if there is one, else from the top level. A body
        // that is not JSON gives an empty code, so the 429 is retried.
        const QJsonValue inner = body.value(QStringLiteral("error"));
        const QString code = inner.isObject() ? inner.toObject().value(QStringLiteral("code")).toString()
                                              : body.value(QStringLiteral("code")).toString();
        return code != QLatin1String("insufficient_quota");
    }
    return status == 408 || status == 409 || status >= 500;
}

std::chrono::milliseconds RetryPolicy::delay(const HttpCallError& error, int attempt)
{
    using std::chrono::milliseconds;
    // Server waits count only from 0 to 60000 ms. A retry-after-ms of 90000 is passed over and the
    // next source is tried.
    const auto within = [](double ms) { return ms >= 0 && ms <= 60000; };
    bool ok = false;
    const double afterMs = error.header("retry-after-ms").trimmed().toDouble(&ok);
    if (ok && within(afterMs))
        return milliseconds(qint64(afterMs));
    const QByteArray after = error.header("retry-after").trimmed();
    if (!after.isEmpty()) {
        // The header holds either a number of seconds or an HTTP date; "1.5" gives 1500 ms.
        const double secondsAfter = after.toDouble(&ok);
        if (ok && within(secondsAfter * 1000))
            return milliseconds(qint64(secondsAfter * 1000));
        const QDateTime at = QLocale::c().toDateTime(QString::fromLatin1(after).chopped(4), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
        if (at.isValid()) {
            QDateTime utc = at;
            // The parsed time carries no zone and counts as local. This relabels it as UTC without
            // shifting the clock reading, so the difference from now is right.
            utc.setTimeSpec(Qt::UTC);
            const qint64 ms = QDateTime::currentDateTimeUtc().msecsTo(utc);
            if (within(double(ms)))
                return milliseconds(ms);
        }
    }
    // Attempt 0 gives 500 ms, attempt 1 gives 1000, and from attempt 4 on it stays at 8000. The
    // jitter takes off up to a quarter, so attempt 0 waits about 375 to 500 ms and clients do not
    // retry in step.
    const double base = std::min(500.0 * std::pow(2.0, attempt), 8000.0);
    const double jitter = 1.0 - QRandomGenerator::global()->generateDouble() * 0.25;
    return milliseconds(qint64(base * jitter));
}

namespace {

QCoro::Task<HttpResult> sendOnce(QNetworkAccessManager& network, HttpCallRequest request)
{
    async::Completion<HttpResult> done;
    auto result = std::make_shared<HttpResult>();
    // Kept in a named variable so that the subscription lives in the coroutine until the result or
    // the error is in.
    const state::StreamSubscription listening = streamHttp(network, std::move(request))
                                                    .listen(
                                                        [result](const HttpStreamItem& item) {
                                                            if (item.head)
                                                                result->head = *item.head;
                                                            else
                                                                result->body += item.bytes;
                                                        },
                                                        [done](const Error& error) mutable { done.setError(exceptionOf(error)); },
                                                        [done, result]() mutable { done.setValue(*result); });
    co_return co_await done;
}

} // namespace

QCoro::Task<HttpResult> sendHttp(QNetworkAccessManager& network, HttpCallRequest request, RetryPolicy policy)
{
    // attempt counts the retries already made, so maxRetries of 2 allows three sends in all. A
    // multipart request builds a new form for each of them.
    for (int attempt = 0;; ++attempt) {
        std::optional<HttpCallError> failure;
        try {
            co_return co_await sendOnce(network, request);
        } catch (const HttpCallError& error) {
            if (attempt >= policy.maxRetries || !RetryPolicy::shouldRetry(error))
                throw;
            // Copied out of the handler because C++ does not allow co_await inside a catch block,
            // and the wait needs the error.
            failure = error;
        }
        co_await QCoro::sleepFor(RetryPolicy::delay(*failure, attempt));
    }
}

QCoro::Task<HttpResult> sendHttpOnce(QNetworkAccessManager& network, HttpCallRequest request)
{
    RetryPolicy once;
    // With no retries allowed, sendHttp() rethrows the first failure, whatever its headers ask
    // for.
    once.maxRetries = 0;
    std::optional<HttpCallError> statusError;
    try {
        co_return co_await sendHttp(network, std::move(request), once);
    } catch (const HttpCallError& error) {
        if (error.kind() != HttpCallError::Kind::Status)
            throw;
        statusError = error;
    }
    HttpResult answer;
    answer.head.status = statusError->status();
    answer.head.headers = statusError->headers();
    answer.body = statusError->body();
    co_return answer;
}

QNetworkAccessManager& outsideNetwork()
{
    static QPointer<QNetworkAccessManager> network;
    // The application object deletes the manager, which resets the QPointer; a later call then
    // creates a new one instead of using a dangling pointer.
    if (!network)
        network = new QNetworkAccessManager(QCoreApplication::instance());
    return *network;
}

QUrl joinUrl(const QString& base, const QString& path)
{
    QString joined = base;
    // A base ending in "/v1//" and the path "models" give "/v1/models". A path that starts with
    // "/" gets no second one.
    while (joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    joined += path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    return QUrl(joined);
}

QByteArray formEncoded(const QList<std::pair<QString, QString>>& fields)
{
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        // Encoding each part separately keeps the separators unambiguous: "&" inside a value
        // becomes "%26", and a space becomes "%20".
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QString reasonPhrase(int status)
{
    switch (status) {
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 408: return QStringLiteral("Request Timeout");
    case 413: return QStringLiteral("Payload Too Large");
    case 415: return QStringLiteral("Unsupported Media Type");
    case 422: return QStringLiteral("Unprocessable Entity");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    default: return QString::number(status);
    }
}

std::exception_ptr exceptionOf(const Error& error)
{
    // make_exception_ptr stores the static type of its argument. Without this cast an
    // HttpCallError would be cut down to Error, and the catch blocks above would miss it.
    if (const auto* http = dynamic_cast<const HttpCallError*>(&error))
        return std::make_exception_ptr(*http);
    return std::make_exception_ptr(error);
}

} // namespace vantorel::platform
