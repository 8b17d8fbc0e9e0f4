#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>

namespace vantorel::testing {

// One HTTP answer as it came off the wire.
struct RawHttpAnswer {
    int status = 0;                         // 0: no answer came
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    bool closed = false;                    // the server closed the connection

    QJsonObject json() const;
};

// Sends `request` exactly as given (no client adds or normalises anything) on a
// new connection to 127.0.0.1:port and reads the first answer: complete once its
// headers and Content-Length bytes are in, or when the server closes.
RawHttpAnswer rawHttpExchange(quint16 port, const QByteArray& request, int timeoutMs = 10000);

} // namespace vantorel::testing
