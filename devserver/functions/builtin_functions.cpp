/*
 * Registers functions that hand out configured secrets, and one that deletes an account. Each
 * handler first asks requireUser() and returns its refusal, if any, unchanged. The secrets come
 * from config().secrets; builtinSecretNames() builds its list from the same table and constants
 * that the handlers use, so a new table row reaches both.
 */
#include "devserver/functions/builtin_functions.h"

#include "core/log.h"
#include "devserver/dev_server.h"
#include "devserver/functions/functions_service.h"

namespace vantorel::devserver {

namespace {

// One row makes one function: name is what it is registered under, secret the key looked up in
// config().secrets, and field the JSON member that carries the value.
struct KeyFunction {
    const char* name;
    const char* field;
    const char* secret;
};

const KeyFunction kKeyFunctions[] = {
    {"get-openai-key", "apiKey", "OPENAI_API_KEY"},
    {"get-anthropic-key", "apiKey", "ANTHROPIC_API_KEY"},
    {"get-gemini-key", "apiKey", "GEMINI_API_KEY"},
    {"get-grok-key", "apiKey", "GROK_API_KEY"},
    {"get-openrouter-key", "apiKey", "OPENROUTER_API_KEY"},
    {"get-upstage-key", "apiKey", "UPSTAGE_API_KEY"},
    {"get-google-client-secret", "clientSecret", "GOOGLE_CLIENT_SECRET"},
};

const char* kProxyAuth = "IPROYAL_PROXY_AUTH";
const char* kProxyEndpoint = "IPROYAL_PROXY_ENDPOINT";

HttpReply errorReply(int status, const QString& message)
{
    return HttpReply::json(status, QJsonObject{{QStringLiteral("error"), message}});
}

HttpReply deleteUser(DevServer& server, FunctionsService& functions, const FunctionRequest& request)
{
    if (auto refused = FunctionsService::requireUser(request))
        return *refused;
    const QJsonValue userId = request.jsonObject().value(QStringLiteral("userId"));
    // Empty text is refused here because Caller::userId() is empty for keys, and the two would
    // otherwise compare equal in the ownership check below.
    if (!userId.isString() || userId.toString().isEmpty())
        return errorReply(400, QStringLiteral("userId missing"));
    // A user deletes only their own account; the service role may delete any.
    if (request.caller.role != QLatin1String("service_role") && userId.toString() != request.caller.userId())
        return errorReply(403, QStringLiteral("can only delete own account"));
    // The account row goes last, so when a cleanup throws, the account is still there and the call
    // can be repeated. An id that matches no row is not an error for DELETE.
    try {
        for (const auto& cleanup : functions.accountCleanups())
            cleanup(userId.toString());
        // As the server itself: the foreign keys cascade to every owned row.
        server.database().exec(QStringLiteral("DELETE FROM auth.users WHERE id = $1::uuid"), {userId.toString()});
    } catch (const std::exception& e) {
        return errorReply(500, QString::fromUtf8(e.what()));
    }
    vlog::info("[DevServer] deleted account ", userId.toString());
    return HttpReply::json(200, QJsonObject{{QStringLiteral("success"), true}});
}

} // namespace

QStringList builtinSecretNames()
{
    QStringList names;
    for (const KeyFunction& f : kKeyFunctions)
        names << QString::fromLatin1(f.secret);
    // The two proxy names are not in the table, so they have to be added separately.
    names << QString::fromLatin1(kProxyAuth) << QString::fromLatin1(kProxyEndpoint);
    return names;
}

void registerBuiltinFunctions(FunctionsService& functions, DevServer& server)
{
    for (const KeyFunction& f : kKeyFunctions) {
        // f is copied into the handler, while server is held by reference and must outlive it.
        functions.registerFunction(QString::fromLatin1(f.name), [&server, f](const FunctionRequest& request) {
            if (auto refused = FunctionsService::requireUser(request))
                return *refused;
            // value() gives a default Secret for a name that is not in the hash, so an unset
            // variable ends in the 503 below.
            const Secret value = server.config().secrets.value(QString::fromLatin1(f.secret));
            if (value.isEmpty())
                return errorReply(503, QStringLiteral("not configured"));
            return HttpReply::json(200, QJsonObject{{QString::fromLatin1(f.field), value.reveal()}});
        });
    }
    functions.registerFunction(QStringLiteral("get-iproyal-proxy"), [&server](const FunctionRequest& request) {
        if (auto refused = FunctionsService::requireUser(request))
            return *refused;
        // Unlike in the key functions, a missing value is sent as null with status 200, so one of
        // the two may be set without the other.
        const auto valueOrNull = [&](const char* name) {
            const Secret value = server.config().secrets.value(QString::fromLatin1(name));
            return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.reveal());
        };
        return HttpReply::json(200, QJsonObject{{QStringLiteral("proxyAuth"), valueOrNull(kProxyAuth)},
                                                {QStringLiteral("proxyEndpoint"), valueOrNull(kProxyEndpoint)}});
    });
    functions.registerFunction(QStringLiteral("deleteUser"), [&server, &functions](const FunctionRequest& request) {
        return deleteUser(server, functions, request);
    });
}

} // namespace vantorel::devserver
