/*
 * Shared steps around a REST statement: reading the JSON body and the Range header before it, and
 * shaping the reply after it. applyRangeHeader changes the parsed query in place, so it has to run
 * before the planner's paging SQL is built.
 */
#include "devserver/rest/rest_call.h"

#include "devserver/rest/rest_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <limits>

namespace vantorel::devserver::rest {

QJsonValue RestCall::jsonBody() const
{
    const QByteArray body = http.body();
    QJsonParseError error;
    // QJsonDocument holds containers only; a scalar body is wrapped to be read.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
    // The size test refuses bodies that become valid only through the wrapping: 1,2 would read as
    // an array of two values.
    if (body.trimmed().isEmpty() || error.error != QJsonParseError::NoError || doc.array().size() != 1)
        throw RestError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    return doc.array().first();
}

HttpReply RestCall::rowsReply(int status, const QByteArray& body, const QByteArray& range) const
{
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.emplaceBack("Content-Type", singular() ? "application/vnd.pgrst.object+json; charset=utf-8"
                                                         : "application/json; charset=utf-8");
    if (!range.isEmpty())
        reply.headers.emplaceBack("Content-Range", range);
    if (!prefer.applied.isEmpty())
        reply.headers.emplaceBack("Preference-Applied", prefer.applied.join(QStringLiteral(", ")).toUtf8());
    return reply;
}

HttpReply RestCall::notSingular(qint64 rows)
{
    return RestError(406, QStringLiteral("PGRST116"), QStringLiteral("Cannot coerce the result to a single JSON object"),
                     QStringLiteral("The result contains %1 rows").arg(rows))
        .reply();
}

void applyRangeHeader(const QHttpServerRequest& request, Query& query)
{
    const QByteArray value = header(request, "range").trimmed();
    if (value.isEmpty())
        return;
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)-(\\d*)$"));
    const auto m = pattern.match(QString::fromLatin1(value));
    if (!m.hasMatch())
        return; // the hosted interface ignores a Range it cannot read, too
    // Bounds past the 64-bit range cannot be read either; the count is
    // computed so that 0-9223372036854775807 does not overflow.
    bool fromOk = false;
    bool toOk = true;
    const qint64 from = m.captured(1).toLongLong(&fromOk);
    const qint64 to = m.captured(2).isEmpty() ? 0 : m.captured(2).toLongLong(&toOk);
    if (!fromOk || !toOk)
        return;
    // Creates the top level if the query string gave none. The offset from the header replaces one
    // given in the query.
    Level& top = query.levels[QString()];
    top.offset = from;
    if (!m.captured(2).isEmpty()) {
        if (to < from)
            throw RestError(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"));
        const qint64 span = to - from; // both non-negative: cannot overflow
        const qint64 count = span == std::numeric_limits<qint64>::max() ? span : span + 1;
        // Both ends are inclusive, so 10-19 asks for 10 rows. With limit=5 in the query the
        // smaller number, 5, holds. An open range such as 10- leaves the limit as it was.
        top.limit = top.limit ? std::min(*top.limit, count) : count;
    }
}

} // namespace vantorel::devserver::rest
