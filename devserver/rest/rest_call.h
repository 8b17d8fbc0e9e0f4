#pragma once

#include "devserver/caller.h"
#include "devserver/database.h"
#include "devserver/http_message.h"
#include "devserver/rest/planner.h"
#include "devserver/rest/rest_headers.h"
#include "devserver/rest/rest_query.h"
#include "devserver/rest/schema_cache.h"

#include <QHttpServerRequest>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantorel::devserver::rest {

// Everything one REST request needs once its caller is known.
struct RestCall {
    const QHttpServerRequest& http;
    QByteArray method; // GET, HEAD, POST, PATCH, DELETE
    Caller caller;
    RequestContext context;
    Preferences prefer;
    AcceptChoice accept;
    QueryItems items;
    Database& database;
    const SchemaCache& schema;
    TypeResolver types;

    bool singular() const { return accept.kind == AcceptChoice::Kind::Object; }
    bool headOnly() const { return method == "HEAD"; }

    // The request body as JSON; empty or malformed text is 400 PGRST102.
    QJsonValue jsonBody() const;

    // The answer of a statement that returned rows as JSON text.
    HttpReply rowsReply(int status, const QByteArray& body, const QByteArray& range) const;
    // 406 PGRST116 for a singular request that found `rows` rows.
    static HttpReply notSingular(qint64 rows);
};

// Reads and writes of tables and views.
// They read the request before their first suspension, so it need not outlive that.
QCoro::Task<HttpReply> readRelation(RestCall& call, const RelationInfo& relation);
QCoro::Task<HttpReply> insertRows(RestCall& call, const RelationInfo& relation);
QCoro::Task<HttpReply> updateRows(RestCall& call, const RelationInfo& relation);
QCoro::Task<HttpReply> deleteRows(RestCall& call, const RelationInfo& relation);

// POST/GET/HEAD /rest/v1/rpc/<name>.
QCoro::Task<HttpReply> callFunction(RestCall& call, const QString& name);

// Reads a Range header ("10-19", "10-") into the top level's offset and limit.
void applyRangeHeader(const QHttpServerRequest& request, Query& query);

} // namespace vantorel::devserver::rest
