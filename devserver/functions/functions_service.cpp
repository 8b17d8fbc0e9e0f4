/*
 * Answers HTTP calls under /functions/v1/ from a table of handlers keyed by the first path
 * segment. A request has its caller resolved, its name looked up and its authorization header
 * checked, in that order, before the handler runs, and a std::exception from the handler becomes a
 * 500. Rules about who may use a function are left to the handlers, which can call requireUser.
 * Account cleanups are only kept here, in the order they were added.
 */
#include "devserver/functions/functions_service.h"

#include "core/log.h"
#include "devserver/dev_server.h"
#include "devserver/functions/builtin_functions.h"

#include <QJsonDocument>

namespace vantorel::devserver {

namespace {
const QString kPrefix = QStringLiteral("/functions/v1/");

HttpReply invalidJwt(const QString& message = QStringLiteral("Invalid JWT"))
{
    return HttpReply::json(401, QJsonObject{{QStringLiteral("code"), 401}, {QStringLiteral("message"), message}});
}
} // namespace

QJsonObject FunctionRequest::jsonObject() const
{
    // Text that is not valid JSON gives a null document, so a handler cannot tell a malformed body
    // from an empty one.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object() : QJsonObject();
}

FunctionsService::FunctionsService(DevServer& server) : server_(server)
{
    server_.http().route("*", QStringLiteral("/functions/v1/*"),
                         [this](const QHttpServerRequest& request, QHttpServerResponder& responder) { handle(request, responder); });
    registerBuiltinFunctions(*this, server_);
}

void FunctionsService::registerFunction(const QString& name, FunctionHandler handler) { handlers_.insert(name, std::move(handler)); }

void FunctionsService::addAccountCleanup(std::function<void(const QString&)> cleanup) { cleanups_.append(std::move(cleanup)); }

std::optional<HttpReply> FunctionsService::requireUser(const FunctionRequest& request)
{
    // An empty result means the caller may go on. The service role passes without a user token or
    // id, so a handler must not count on userId() after this check.
    if (request.caller.role == QLatin1String("service_role"))
        return std::nullopt;
    if (!request.caller.userToken || request.caller.role != QLatin1String("authenticated") || request.caller.userId().isEmpty())
        return invalidJwt();
    return std::nullopt;
}

void FunctionsService::handle(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    const HttpReply reply = answer(request);
    send(responder, reply, platform::LoopbackHttpServer::methodName(request) == "HEAD");
}

HttpReply FunctionsService::answer(const QHttpServerRequest& request)
{
    // For /functions/v1/report/a/b the rest is "report/a/b", the name "report" and the sub-path
    // "a/b"; without a second slash the sub-path is empty.
    const QString rest = decodedPath(request).mid(kPrefix.size());
    const QString name = rest.section(QLatin1Char('/'), 0, 0);
    const QString subPath = rest.section(QLatin1Char('/'), 1);

    Caller caller;
    try {
        caller = server_.resolveCaller(request);
    } catch (const CallerError& e) {
        if (auto gateway = gatewayRefusal(e))
            return *gateway;
        return invalidJwt();
    }
    // Looked up after the caller is resolved, so a bad token gets 401 even when the name is
    // unknown.
    const auto it = handlers_.constFind(name);
    if (it == handlers_.constEnd())
        return HttpReply::json(404, QJsonObject{{QStringLiteral("code"), QStringLiteral("NOT_FOUND")},
                                                {QStringLiteral("message"), QStringLiteral("Requested function was not found")}});
    if (header(request, "authorization").isEmpty())
        return invalidJwt(QStringLiteral("Missing authorization header"));

    // The call refers to the live request, so a handler must not keep it after returning.
    const FunctionRequest call{request, platform::LoopbackHttpServer::methodName(request), name, subPath, caller, request.body()};
    try {
        return (*it)(call);
    } catch (const std::exception& e) {
        vlog::error("[DevServer] function ", name, " failed: ", e.what());
        return HttpReply::json(500, QJsonObject{{QStringLiteral("error"), QString::fromUtf8(e.what())}});
    }
}

} // namespace vantorel::devserver
