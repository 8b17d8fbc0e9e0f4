/*
 * Supplies the wire work that provider fakes share: a subclass asks scriptFor() what a request
 * should get, builds events with frame() and hands them to writeStream(), or answers in one go
 * with writeJson(). The script is a function called per request; setReply() wraps one fixed answer
 * in it.
 */
#include "support/fakes/fake_model_provider.h"

#include <QJsonDocument>

namespace vantorel::testing {

FakeModelProvider::FakeModelProvider(QByteArray key, QObject* parent)
    : FakeService(parent), key_(std::move(key)), script_([](const RecordedRequest&) { return ModelScript{}; })
{
}

void FakeModelProvider::setReply(ModelScript script)
{
    script_ = [script](const RecordedRequest&) { return script; };
}

void FakeModelProvider::setScript(Script script) { script_ = std::move(script); }

QByteArray FakeModelProvider::frame(const QByteArray& data, const QByteArray& event)
{
    QByteArray out;
    if (!event.isEmpty())
        out += "event: " + event + "\n";
    return out + "data: " + data + "\n\n";
}

void FakeModelProvider::writeJson(QHttpServerResponder& responder, int status, const QJsonObject& body)
{
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(bytes.size()));
    responder.writeBody(bytes);
}

void FakeModelProvider::writeStream(const QList<QByteArray>& frames, const ModelScript& script, QHttpServerResponder& responder)
{
    auto stream = std::make_shared<platform::StreamedResponse>(
        std::move(responder), 200,
        QList<std::pair<QByteArray, QByteArray>>{{"Content-Type", "text/event-stream; charset=utf-8"}, {"Cache-Control", "no-cache"}});
    addStream(stream);

    QByteArray bytes;
    bool close = true;
    // Frames count from zero: of three, stallAfter = 1 sends the first and keeps the connection
    // open, while dropAfter = 1 sends the first and half of the second, then closes. If both name
    // the same frame, the stall wins.
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (i == script.stallAfter) {
            close = false;
            break;
        }
        if (i == script.dropAfter) {
            bytes += frames[i].left(frames[i].size() / 2);
            break;
        }
        bytes += frames[i];
    }
    // Done after the cut, so dropAfter halves a frame by its LF length.
    if (script.crlf)
        bytes.replace("\n", "\r\n");
    writeInPieces(stream, bytes, script.splitEvery, close);
}

} // namespace vantorel::testing
