#pragma once

#include "platform/http/utf8_line_splitter.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace vantorel::platform {

// One dispatched Server-Sent Event.
struct SseEvent {
    QString type = QStringLiteral("message");
    QString data;
    QString lastEventId;
    bool operator==(const SseEvent&) const = default;
};

// The event-stream framing rules: lines from Utf8LineSplitter; a blank line
// dispatches; ":" starts a comment; "field: value" with one leading space
// dropped; several data lines joined with LF; an event without data lines is
// not dispatched; an event left open at the end of the stream is discarded.
// One event's data is capped: going over throws vantorel::Error ("too_large").
class SseParser {
public:
    explicit SseParser(qsizetype maxEventSize = 4 * 1024 * 1024);

    // The events these bytes complete. Invalid UTF-8 throws vantorel::Error.
    QList<SseEvent> feed(QByteArrayView bytes);
    // At the end of the stream; an event still open is dropped (hasOpenEvent tells).
    QList<SseEvent> finish();
    // One line, already split (for readers with their own line source).
    std::optional<SseEvent> line(const QString& line);

    bool hasOpenEvent() const { return hasData_ || !type_.isEmpty(); }
    const QString& lastEventId() const { return lastEventId_; }
    std::optional<qint64> retryMs() const { return retry_; }

private:
    std::optional<SseEvent> dispatch();

    Utf8LineSplitter lines_;
    qsizetype maxEventSize_;
    QString data_;
    bool hasData_ = false;
    QString type_;
    QString lastEventId_;
    std::optional<qint64> retry_;
};

} // namespace vantorel::platform
