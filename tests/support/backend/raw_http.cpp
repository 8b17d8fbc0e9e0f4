/*
 * Sends the bytes over a plain socket, collects what comes back while the event loop runs, and
 * then splits it into status, headers and body. A timeout is not reported separately: a missing or
 * unfinished head leaves status at 0, and a short body is returned as far as it came.
 */
#include "support/backend/raw_http.h"

#include <QJsonDocument>
#include <QList>
#include <QTcpSocket>
#include <QTest>

namespace vantorel::testing {

// A body that is not a JSON object gives an empty object.
QJsonObject RawHttpAnswer::json() const { return QJsonDocument::fromJson(body).object(); }

RawHttpAnswer rawHttpExchange(quint16 port, const QByteArray& request, int timeoutMs)
{
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // The connection is not up yet; the socket buffers the request and sends it from the event
    // loop in qWaitFor.
    socket.write(request);
    const auto complete = [&] {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return closed;
        const qsizetype at = received.toLower().indexOf("content-length:");
        const qsizetype lineEnd = received.indexOf("\r\n", at);
        // The 15 is the length of "content-length:". A match beyond the head belongs to the body
        // and is ignored; without the header the length is 0, so the answer is complete at the
        // blank line.
        const qsizetype length = at < 0 || at > end ? 0 : received.mid(at + 15, lineEnd - at - 15).trimmed().toLongLong();
        return received.size() >= end + 4 + length;
    };
    (void)QTest::qWaitFor(complete, timeoutMs); // an incomplete answer shows in what is returned

    RawHttpAnswer answer;
    answer.closed = closed;
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = received.left(headEnd).split('\n');
    if (lines.isEmpty() || headEnd < 0)
        return answer;
    // "HTTP/1.1 200 OK" split at spaces has 200 at index 1.
    answer.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // trimmed() also removes the carriage return left by splitting at the newline. A repeated
        // header keeps its last value.
        if (colon > 0)
            answer.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    answer.body = received.mid(headEnd + 4);
    return answer;
}

} // namespace vantorel::testing
