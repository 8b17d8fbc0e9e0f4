#pragma once

#include <QByteArray>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <utility>

namespace vantorel::devserver {

using HeaderPairs = QList<std::pair<QByteArray, QByteArray>>;

// An answer built by a service before it is written.
struct HttpReply {
    int status = 200;
    HeaderPairs headers;
    QByteArray body;

    static HttpReply json(int status, const QJsonValue& value, HeaderPairs headers = {});
    static HttpReply empty(int status, HeaderPairs headers = {});
    QByteArray header(const QByteArray& name) const;
};

// Writes status, headers, Content-Length and body. HEAD answers carry no body.
// A header whose name or value holds CR, LF or NUL is left out; a 503 carries
// Retry-After: 1 unless it names its own.
void send(QHttpServerResponder& responder, const HttpReply& reply, bool headOnly = false);

// Query items in order, repeated keys kept; '+' is read as a space, then %XX decoded (UTF-8).
QList<std::pair<QString, QString>> queryItems(const QHttpServerRequest& request);
// The first value of `name` among query items; empty when absent.
QString queryValue(const QList<std::pair<QString, QString>>& items, const QString& name);

// A header by case-insensitive name; empty when absent.
QByteArray header(const QHttpServerRequest& request, const QByteArray& name);

// Every header with its name in lower case (the request.headers setting).
QJsonObject lowerCasedHeaders(const QHttpServerRequest& request);

// The request path, percent-decoded.
QString decodedPath(const QHttpServerRequest& request);

} // namespace vantorel::devserver
