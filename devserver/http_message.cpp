/*
 * Builds replies as plain values, writes them to a Qt responder, and reads headers, query items
 * and paths out of requests. Services fill an HttpReply and pass it to send, which is where header
 * text is checked and the length is added. The request helpers keep no state and return decoded
 * copies.
 */
#include "devserver/http_message.h"

#include "core/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace vantorel::devserver {

HttpReply HttpReply::json(int status, const QJsonValue& value, HeaderPairs headers)
{
    HttpReply reply;
    reply.status = status;
    // The caller's headers go in first, and Content-Type follows them.
    reply.headers = std::move(headers);
    reply.headers.emplaceBack("Content-Type", "application/json; charset=utf-8");
    if (value.isObject())
        reply.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        reply.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else // a bare scalar: wrap and unwrap, QJsonDocument holds only containers
        reply.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return reply;
}

HttpReply HttpReply::empty(int status, HeaderPairs headers)
{
    HttpReply reply;
    reply.status = status;
    reply.headers = std::move(headers);
    return reply;
}

QByteArray HttpReply::header(const QByteArray& name) const
{
    // The first match wins when a name occurs more than once.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace {
// CR, LF or NUL would end the header line early and start another one.
bool endsLine(const QByteArray& text) { return text.contains('\r') || text.contains('\n') || text.contains('\0'); }
} // namespace

void send(QHttpServerResponder& responder, const HttpReply& reply, bool headOnly)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    for (const auto& [key, value] : reply.headers) {
        // Only the offending header is dropped; the rest of the answer still goes out. The log
        // names the header but not its value.
        if (endsLine(key) || endsLine(value)) {
            vlog::warn("[DevServer] a header that would split the answer is left out: ", key);
            continue;
        }
        responder.writeHeader(key, value);
    }
    // Unavailable for a moment (the database is away): clients wait a second before they ask again.
    if (reply.status == 503 && reply.header("Retry-After").isEmpty())
        responder.writeHeader("Retry-After", "1");
    responder.writeHeader("Content-Length", QByteArray::number(headOnly ? 0 : reply.body.size()));
    responder.writeBody(headOnly ? QByteArray() : reply.body);
}

QList<std::pair<QString, QString>> queryItems(const QHttpServerRequest& request)
{
    // The query stays encoded until it has been split, so an escaped & or = cannot be taken for a
    // separator. "q=a%26b+c&q=2" gives ("q", "a&b c") and ("q", "2").
    const QByteArray raw = request.url().query(QUrl::FullyEncoded).toLatin1();
    QList<std::pair<QString, QString>> items;
    if (raw.isEmpty())
        return items;
    const auto decode = [](QByteArray part) {
        // This must come before the percent-decoding: "%2B" stands for a real plus, which would
        // otherwise turn into a space as well.
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    for (const QByteArray& pair : raw.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first = separates, so "f=a=b" gives the key "f" and the value "a=b".
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            items.append({decode(pair), QString()});
        else
            items.append({decode(pair.left(eq)), decode(pair.mid(eq + 1))});
    }
    return items;
}

QString queryValue(const QList<std::pair<QString, QString>>& items, const QString& name)
{
    // An item that is present but has no value gives the same empty result as a missing one.
    for (const auto& [key, value] : items)
        if (key == name)
            return value;
    return {};
}

QByteArray header(const QHttpServerRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QJsonObject lowerCasedHeaders(const QHttpServerRequest& request)
{
    QJsonObject headers;
    // Insert replaces an existing key, so the last of several headers with one name remains,
    // whereas header() returns the first.
    for (const auto& [key, value] : request.headers())
        headers.insert(QString::fromLatin1(key.toLower()), QString::fromUtf8(value));
    return headers;
}

// An escaped slash (%2F) comes out as a plain one, so code that splits the result on / treats both
// alike.
QString decodedPath(const QHttpServerRequest& request) { return request.url().path(QUrl::FullyDecoded); }

} // namespace vantorel::devserver
