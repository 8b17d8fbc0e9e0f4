#pragma once

#include "support/fakes/fake_service.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <functional>

// The base of the model-provider fakes: what one answer does on the wire.
namespace vantorel::testing {

struct ModelScript {
    QStringList pieces{QStringLiteral("Hello"), QStringLiteral(" world")}; // the answer, in stream chunks
    int failStatus = 0;        // answer this status with the vendor's error body, before any stream
    QString failMessage = QStringLiteral("scripted failure");
    int splitEvery = 0;        // write the stream in pieces of this many bytes (1: byte by byte)
    int stallAfter = -1;       // write this many events, then keep the connection open, silent
    int dropAfter = -1;        // write this many events and half of the next, then close
    bool crlf = false;         // CRLF line ends
    bool omitEnd = false;      // leave out the end of answer ([DONE], message_stop, finishReason)
    QJsonObject firstChunkExtra; // members merged into the first chunk (citations, …)
    QList<QByteArray> rawEvents; // when set: these data payloads, as they are, in place of the answer
};

class FakeModelProvider : public FakeService {
    Q_OBJECT
public:
    using Script = std::function<ModelScript(const RecordedRequest&)>;

    explicit FakeModelProvider(QByteArray key, QObject* parent = nullptr);

    // The answer to every request (or one per request, to tell calls apart).
    void setReply(ModelScript script);
    void setScript(Script script);
    const QByteArray& key() const { return key_; }

    // The joined answer of a script.
    static QString answerOf(const ModelScript& script) { return script.pieces.join(QString()); }

protected:
    ModelScript scriptFor(const RecordedRequest& request) const { return script_(request); }
    // Writes the frames (whole SSE events, blank line included) as the script says.
    void writeStream(const QList<QByteArray>& frames, const ModelScript& script, QHttpServerResponder& responder);
    static void writeJson(QHttpServerResponder& responder, int status, const QJsonObject& body);
    static QByteArray frame(const QByteArray& data, const QByteArray& event = {});

private:
    QByteArray key_;
    Script script_;
};

} // namespace vantorel::testing
