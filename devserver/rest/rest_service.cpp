/*
 * Serves the REST routes under /rest/v1/ from the tables, views and functions in the schema cache.
 * handle starts a coroutine for a request and sends the reply, while answer works that reply out
 * in steps: caller, schema profile, accepted media type, then the table or function named in the
 * path. Later steps need the earlier ones, since the call passed to the handlers carries the
 * caller and the accept choice. Exceptions from planning and execution become replies at the end
 * of answer. schema_ and types_ are shared between requests and refreshed together by
 * reloadSchema.
 */
#include "devserver/rest/rest_service.h"

#include "core/async/detached.h"
#include "core/log.h"
#include "devserver/dev_server.h"
#include "devserver/rest/rest_call.h"
#include "devserver/rest/rest_error.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

namespace vantorel::devserver {

using namespace rest;

namespace {

const QString kPrefix = QStringLiteral("/rest/v1/");

// gatewayRefusal is asked first and its reply wins when it has one. Otherwise a role that may not
// be used gives 403, and an expired token or another reason gives 401 with different codes.
HttpReply callerRefusal(const CallerError& e)
{
    if (auto gateway = gatewayRefusal(e))
        return *gateway;
    switch (e.reason()) {
    case CallerError::Reason::ExpiredToken:
        return RestError(401, QStringLiteral("PGRST303"), QStringLiteral("JWT expired")).reply();
    case CallerError::Reason::RoleNotAllowed:
        return RestError(403, QStringLiteral("42501"), e.message()).reply();
    default:
        return RestError(401, QStringLiteral("PGRST301"), e.message()).reply();
    }
}

} // namespace

RestService::RestService(DevServer& server) : server_(server)
{
    server_.http().route("*", QStringLiteral("/rest/v1/*"),
                         [this](const QHttpServerRequest& request, QHttpServerResponder& responder) { handle(request, responder); });
}

void RestService::reloadSchema()
{
    schema_.load(server_.database().connection());
    // Type names go out with the schema, because DDL can create a type remembered as unknown or
    // drop one that was found.
    types_.clear();
}

// Gives the catalog's spelling of a type, for example integer for int4 and integer[] for int4[].
// The result is nullopt both for a name the pattern rejects and for one to_regtype does not know.
std::optional<QString> RestService::resolveType(const QString& name)
{
    // Only a plain type name is looked up; its spelling in SQL comes from the catalog.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_ ]*(\\[\\])?$"));
    if (!plain.match(name).hasMatch())
        return std::nullopt;
    if (auto it = types_.constFind(name); it != types_.constEnd())
        return *it;
    const PgResult r = server_.database().exec(QStringLiteral("SELECT format_type(to_regtype($1), NULL)"), {name});
    std::optional<QString> type = r.isNull(0, 0) ? std::nullopt : std::optional<QString>(r.text(0, 0));
    // Unknown names are stored too, as nullopt, so asking again costs no query until reloadSchema
    // clears the map.
    types_.insert(name, type);
    return type;
}

void RestService::handle(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    // The answer may wait for the database after this returns; the request is
    // read before that (see answer), the reply goes out when it is ready, and
    // other requests are served meanwhile.
    async::runDetached(
        [this, &request, method = platform::LoopbackHttpServer::methodName(request), path = request.url().path(),
         responder = std::make_shared<QHttpServerResponder>(std::move(responder))]() -> QCoro::Task<> {
            // The client can disconnect while the database works; the QPointer turns null if the
            // socket is deleted, and the state check before send covers one that is closed but
            // still exists.
            const QPointer<QTcpSocket> socket(responder->socket());
            const HttpReply reply = co_await answer(request);
            vlog::debug("[DevServer] ", method, " ", path, " -> ", reply.status,
                        reply.status >= 400 ? QByteArray(" ") + reply.body : QByteArray());
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                send(*responder, reply, method == "HEAD");
        },
        "REST request");
}

QCoro::Task<HttpReply> RestService::answer(const QHttpServerRequest& request)
{
    const QByteArray method = platform::LoopbackHttpServer::methodName(request);
    Caller caller;
    try {
        caller = server_.resolveCaller(request);
    } catch (const CallerError& e) {
        co_return callerRefusal(e);
    }

    const bool reading = method == "GET" || method == "HEAD";
    const QByteArray profile = header(request, reading ? "accept-profile" : "content-profile").trimmed();
    if (!profile.isEmpty() && profile != "public")
        co_return RestError(406, QStringLiteral("PGRST106"), QStringLiteral("The schema must be one of the following: public")).reply();

    const AcceptChoice accept = AcceptChoice::parse(request);
    if (accept.kind == AcceptChoice::Kind::Unacceptable)
        co_return RestError(406, QStringLiteral("PGRST107"), QStringLiteral("None of these media types are available: %1").arg(accept.asked)).reply();

    const QString path = decodedPath(request);
    const QString target = path.mid(kPrefix.size());
    const bool isRpc = target.startsWith(QLatin1String("rpc/"));
    const QString name = isRpc ? target.mid(4) : target;

    RestCall call{request,
                  method,
                  caller,
                  caller.context(request),
                  Preferences::parse(request),
                  accept,
                  queryItems(request),
                  server_.database(),
                  schema_,
                  [this](const QString& type) { return resolveType(type); }};

    // A name missing from the cache may be new: reload once and plan again.
    for (int attempt = 0;; ++attempt) {
        try {
            // Loading inside the try lets a database error on the first request become a reply
            // like other PgErrors.
            if (!schema_.isLoaded())
                reloadSchema();
            if (isRpc) {
                if (method != "GET" && method != "HEAD" && method != "POST")
                    co_return RestError(405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(method))).reply();
                co_return co_await callFunction(call, name);
            }
            // The pointer leads into schema_, which another request may reload during an await, so
            // the table handlers finish using the relation before they wait for their statement.
            const RelationInfo* relation = name.contains(QLatin1Char('/')) ? nullptr : schema_.relation(name);
            if (!relation)
                throw RestError::tableNotFound(name);
            if (reading)
                co_return co_await readRelation(call, *relation);
            if (method == "POST")
                co_return co_await insertRows(call, *relation);
            if (method == "PATCH")
                co_return co_await updateRows(call, *relation);
            if (method == "DELETE")
                co_return co_await deleteRows(call, *relation);
            co_return RestError(405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(method))).reply();
        } catch (const RestError& e) {
            // Table writes look up their names before sending a statement, so the second attempt
            // does not repeat a change. The attempt check ends the loop when the name is still
            // missing after the reload.
            if (e.schemaMiss() && attempt == 0) {
                reloadSchema();
                continue;
            }
            co_return e.reply();
        } catch (const PgError& e) {
            co_return RestError::fromPg(e, caller.role).reply();
        } catch (const std::exception& e) {
            vlog::error("[DevServer] REST request failed: ", e.what());
            co_return RestError(500, QStringLiteral("XX000"), QString::fromUtf8(e.what())).reply();
        }
    }
}

} // namespace vantorel::devserver
