#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <chrono>
#include <utility>

namespace vantorel::backend {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One request to a service of the backend, relative to the project URL.
struct BackendRequest {
    QByteArray method = "GET";
    QString path;           // "/rest/v1/notes": percent-encoded where needed
    QByteArray query;       // already encoded, without "?"
    HeaderList headers;     // added to (and overriding) the shared ones
    QByteArray body;
    bool followRedirects = true;
    // Ends the request when no byte moves for this long (0: no limit).
    std::chrono::milliseconds idleTimeout{0};
};

// An answer of any status. Only a failure to get an answer is an exception.
struct HttpResponse {
    int status = 0;
    HeaderList headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // case-insensitive; empty when absent
    bool ok() const { return status >= 200 && status < 300; }
    // The body as JSON (a bare scalar too); undefined for empty or non-JSON text.
    QJsonValue json() const;
};

} // namespace vantorel::backend
