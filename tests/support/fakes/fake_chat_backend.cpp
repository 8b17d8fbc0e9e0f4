/*
 * Answers each chat request from the script set last: a status other than 200 sends the body at
 * once as plain text, while 200 opens an event stream and writes the body in pieces.
 */
#include "support/fakes/fake_chat_backend.h"

#include <QJsonDocument>
#include <QTcpServer>

namespace vantorel::testing {

FakeChatBackend::FakeChatBackend(QObject* parent) : FakeService(parent)
{
    handleRaw("POST", QStringLiteral("/chat"), [this](const RecordedRequest&, QHttpServerResponder& responder) {
        const ChatBackendScript script = script_;
        if (script.status != 200) {
            writeAnswer(responder, script.status, "text/plain; charset=utf-8", script.body);
            return;
        }
        auto stream = std::make_shared<platform::StreamedResponse>(
            std::move(responder), 200,
            QList<std::pair<QByteArray, QByteArray>>{{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}});
        // The stream has taken over the responder and outlives this handler, so it is shared with
        // the base class.
        addStream(stream);
        // The last argument is false for a stall, which leaves the connection open after the body.
        writeInPieces(stream, script.body, script.splitEvery, !script.stall);
    });
}

QByteArray FakeChatBackend::event(const QJsonObject& json)
{
    // Compact JSON holds no raw line breaks, so an event stays on one data line.
    return "data: " + QJsonDocument(json).toJson(QJsonDocument::Compact) + "\n\n";
}

QByteArray FakeChatBackend::textEvent(const QString& text)
{
    return event({{QStringLiteral("type"), QStringLiteral("delta")}, {QStringLiteral("data"), text}});
}

QString FakeChatBackend::closedPortUrl()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port; closing the probe leaves that port without a
    // listener.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace vantorel::testing
