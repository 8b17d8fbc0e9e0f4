#pragma once

#include "platform/http/loopback_http_server.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <vector>

// The base of the loopback fakes of outside services. A fake is a FakeService
// with its routes: JSON answers, Server-Sent Event streams, or raw handlers. It
// listens on a free 127.0.0.1 port and records every request it receives, so a
// test can assert on what the client sent.
namespace vantorel::testing {

struct RecordedRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The body parsed as JSON; malformed text throws vantorel::Error.
    QJsonValue json() const;
};

struct JsonReply {
    QJsonValue body;
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

class FakeService : public QObject {
    Q_OBJECT
public:
    using JsonHandler = std::function<JsonReply(const RecordedRequest&)>;
    using StreamHandler = std::function<void(const RecordedRequest&, std::shared_ptr<platform::StreamedResponse>)>;
    using RawHandler = std::function<void(const RecordedRequest&, QHttpServerResponder&)>;

    // Starts listening at once; throws vantorel::Error when it cannot.
    explicit FakeService(QObject* parent = nullptr);
    ~FakeService() override;

    QString baseUrl() const { return server_.baseUrl(); }
    QUrl url(const QString& path) const { return QUrl(baseUrl() + path); }
    platform::LoopbackHttpServer& server() { return server_; }

    // Paths match exactly, or by prefix when they end in "*"; the first route added wins.
    // Requests no route takes get 404 {"message": ...} and are recorded too.
    void replyJson(const QByteArray& method, const QString& path, const QJsonValue& body, int status = 200);
    void handleJson(const QByteArray& method, const QString& path, JsonHandler handler);
    // A text/event-stream answer that sends `events` ("data: " frames) and ends.
    void replySse(const QByteArray& method, const QString& path, const QList<QByteArray>& events);
    // A text/event-stream answer that stays open: the fake keeps the stream until
    // the handler (or the test, through streams()) finishes it.
    void handleSse(const QByteArray& method, const QString& path, StreamHandler handler);
    void handleRaw(const QByteArray& method, const QString& path, RawHandler handler);

    // A whole answer with its length: status line, Content-Type, body.
    static void writeAnswer(QHttpServerResponder& responder, int status, const QByteArray& contentType, const QByteArray& body);

    const QList<RecordedRequest>& requests() const { return requests_; }
    QList<RecordedRequest> requestsTo(const QString& path) const;
    void clearRequests() { requests_.clear(); }
    // Every stream opened by handleSse/replySse, oldest first.
    const QList<std::shared_ptr<platform::StreamedResponse>>& streams() const { return streams_; }

signals:
    void requestReceived();

protected:
    // Keeps a stream a subclass opened itself, so streams() lists it too.
    void addStream(std::shared_ptr<platform::StreamedResponse> stream) { streams_.append(std::move(stream)); }
    // Keeps a request unanswered, without even a status line, while the fake lives.
    void holdUnanswered(QHttpServerResponder& responder);
    // Writes `bytes` in pieces of `splitEvery` bytes, one per turn of the event
    // loop so the client reads them apart (0: at once), then finishes the
    // answer when `finish` is true (else the connection stays open, silent).
    static void writeInPieces(std::shared_ptr<platform::StreamedResponse> stream, const QByteArray& bytes,
                              int splitEvery, bool finish);

private:
    RecordedRequest record(const QHttpServerRequest& request);

    platform::LoopbackHttpServer server_;
    QList<RecordedRequest> requests_;
    QList<std::shared_ptr<platform::StreamedResponse>> streams_;
    std::vector<std::unique_ptr<QHttpServerResponder>> held_;
};

} // namespace vantorel::testing
