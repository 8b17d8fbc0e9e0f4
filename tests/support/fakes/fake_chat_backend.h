#pragma once

#include "support/fakes/fake_service.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The chat backend that runs on the user's machine: POST "/chat" answers a
// scripted event stream ("data: " lines as the backend writes them), a
// failed status with its body, or a stall. Every request is recorded.
namespace vantorel::testing {

struct ChatBackendScript {
    QByteArray body;     // the answer's bytes exactly as written (see event())
    int status = 200;    // another status answers `body` as plain text
    int splitEvery = 0;  // in pieces of this many bytes (1: byte by byte)
    bool stall = false;  // write the body, then keep the connection open, silent
};

class FakeChatBackend : public FakeService {
    Q_OBJECT
public:
    explicit FakeChatBackend(QObject* parent = nullptr);

    void setReply(ChatBackendScript script) { script_ = std::move(script); }

    // One event: "data: <json>" and a blank line.
    static QByteArray event(const QJsonObject& json);
    static QByteArray textEvent(const QString& text); // {"type": "delta", "data": text}
    // An address on 127.0.0.1 where nothing listens (the backend not running).
    static QString closedPortUrl();

private:
    ChatBackendScript script_;
};

} // namespace vantorel::testing
