/*
 * Serves scripted answers over a loopback HTTP server and remembers the exchanges. Routes added
 * through this class end in handleRaw, which records the request before its handler runs; the JSON
 * and SSE forms only wrap a handler around it. Requests, opened streams and held responders stay
 * in the object, so a test can inspect them, or finish a stream, after the handler has returned.
 */
#include "support/fakes/fake_service.h"

#include "core/json.h"
#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace vantorel::testing {

namespace {

using platform::LoopbackHttpServer;
using platform::StreamedResponse;

const QList<std::pair<QByteArray, QByteArray>> sseHeaders{
    {"Content-Type", "text/event-stream"},
    {"Cache-Control", "no-cache"},
};

QByteArray jsonBytes(const QJsonValue& value) { return json::OrderedJson(value).toJson(); }

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonValue RecordedRequest::json() const { return json::parse(body); }

FakeService::FakeService(QObject* parent) : QObject(parent)
{
    // Both values go in through one arg call, so a "%1" inside the path is not substituted again.
    // GET /x yields "no fake route for GET /x".
    server_.fallback([this](const QHttpServerRequest& request, QHttpServerResponder& responder) {
        const RecordedRequest r = record(request);
        const QString message = QStringLiteral("no fake route for %1 %2").arg(QString::fromLatin1(r.method), r.path);
        responder.write(QJsonDocument(QJsonObject{{QStringLiteral("message"), message}}),
                        QHttpServerResponder::StatusCode::NotFound);
    });
    // Listening starts before a subclass constructor adds its routes, so routes have to be
    // accepted on a running server.
    server_.start();
}

FakeService::~FakeService() = default;

// Appends before it emits, so a slot connected directly already finds the request in requests(),
// though no answer has been written yet. The returned copy survives a clearRequests() made
// meanwhile.
RecordedRequest FakeService::record(const QHttpServerRequest& request)
{
    RecordedRequest r;
    r.method = LoopbackHttpServer::methodName(request);
    r.path = request.url().path();
    r.query = request.query();
    r.headers = request.headers();
    r.body = request.body();
    requests_.append(r);
    emit requestReceived();
    return r;
}

QList<RecordedRequest> FakeService::requestsTo(const QString& path) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest& r : requests_) {
        // Compares the bare path: a request for /a?x=1 is found under /a, and a trailing "*" is no
        // wildcard here.
        if (r.path == path)
            found.append(r);
    }
    return found;
}

void FakeService::replyJson(const QByteArray& method, const QString& path, const QJsonValue& body, int status)
{
    handleJson(method, path, [body, status](const RecordedRequest&) { return JsonReply{body, status, {}}; });
}

void FakeService::handleJson(const QByteArray& method, const QString& path, JsonHandler handler)
{
    handleRaw(method, path, [handler = std::move(handler)](const RecordedRequest& request, QHttpServerResponder& responder) {
        const JsonReply reply = handler(request);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        // An undefined body sends no bytes and Content-Length 0, still labelled as JSON.
        const QByteArray bytes = reply.body.isUndefined() ? QByteArray() : jsonBytes(reply.body);
        responder.writeHeader("Content-Type", "application/json");
        responder.writeHeader("Content-Length", QByteArray::number(bytes.size()));
        for (const auto& [key, value] : reply.headers)
            responder.writeHeader(key, value);
        responder.writeBody(bytes);
    });
}

void FakeService::replySse(const QByteArray& method, const QString& path, const QList<QByteArray>& events)
{
    handleSse(method, path, [events](const RecordedRequest&, std::shared_ptr<StreamedResponse> stream) {
        for (const QByteArray& event : events)
            stream->writeEvent(event);
        stream->finish();
    });
}

void FakeService::handleSse(const QByteArray& method, const QString& path, StreamHandler handler)
{
    handleRaw(method, path, [this, handler = std::move(handler)](const RecordedRequest& request, QHttpServerResponder& responder) {
        // The stream takes over the responder, so from here on the answer can be written only
        // through the stream.
        auto stream = std::make_shared<StreamedResponse>(std::move(responder), 200, sseHeaders);
        // Listed before the handler runs. This reference also keeps the stream alive when the
        // handler returns without finishing it.
        streams_.append(stream);
        handler(request, stream);
    });
}

void FakeService::writeAnswer(QHttpServerResponder& responder, int status, const QByteArray& contentType, const QByteArray& body)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    responder.writeHeader("Content-Type", contentType);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeBody(body);
}

void FakeService::holdUnanswered(QHttpServerResponder& responder)
{
    // The route only lends the responder by reference, so it is moved to the heap to outlast the
    // call. The caller must return without writing to it afterwards.
    held_.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
}

void FakeService::writeInPieces(std::shared_ptr<StreamedResponse> stream, const QByteArray& bytes, int splitEvery,
                                bool finish)
{
    if (splitEvery <= 0) {
        stream->write(bytes);
        if (finish)
            stream->finish();
        return;
    }
    // Ten bytes with splitEvery 4 become pieces of 4, 4 and 2, written on three turns; a fourth
    // turn finds the list empty and finishes if asked. Empty input goes straight to that last
    // step.
    auto pieces = std::make_shared<QList<QByteArray>>();
    for (qsizetype at = 0; at < bytes.size(); at += splitEvery)
        pieces->append(bytes.mid(at, splitEvery));
    // The function reaches itself through a weak pointer, because a strong one would be a cycle
    // that never frees the stream. Between turns the pending timer holds the only strong
    // reference, so everything is released after the last turn.
    auto next = std::make_shared<std::function<void()>>();
    *next = [stream, pieces, finish, weak = std::weak_ptr<std::function<void()>>(next)] {
        if (pieces->isEmpty()) {
            if (finish)
                stream->finish();
            return;
        }
        stream->write(pieces->takeFirst());
        if (const auto again = weak.lock())
            QTimer::singleShot(0, [again] { (*again)(); });
    };
    QTimer::singleShot(0, [next] { (*next)(); });
}

void FakeService::handleRaw(const QByteArray& method, const QString& path, RawHandler handler)
{
    server_.route(method, path, [this, handler = std::move(handler)](const QHttpServerRequest& request, QHttpServerResponder& responder) {
        // The record is a temporary that lives until the handler returns; a handler that answers
        // later must copy what it needs.
        handler(record(request), responder);
    });
}

} // namespace vantorel::testing
