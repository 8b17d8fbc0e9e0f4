#pragma once

#include "devserver/caller.h"
#include "devserver/dev_service.h"
#include "devserver/http_message.h"

#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <functional>

namespace vantorel::devserver {

class DevServer;

// One call of a function: /functions/v1/<name>[/<subPath>].
struct FunctionRequest {
    const QHttpServerRequest& http;
    QByteArray method; // upper case
    QString name;
    QString subPath;
    Caller caller;     // the platform has checked the token already
    QByteArray body;

    // The body as a JSON object; {} when empty or not an object.
    QJsonObject jsonObject() const;
};

using FunctionHandler = std::function<HttpReply(const FunctionRequest&)>;

// /functions/v1: a registry of named handlers. Unknown names answer 404
// {"code":"NOT_FOUND",…}; a request whose key or token is not this server's
// answers 401 {"code":401,"message":"Invalid JWT"} before any handler runs.
class FunctionsService : public DevService {
public:
    explicit FunctionsService(DevServer& server);

    void registerFunction(const QString& name, FunctionHandler handler); // replaces one of the same name
    bool hasFunction(const QString& name) const { return handlers_.contains(name); }

    // 401 unless the caller is a signed-in user (the anon key alone is not) or holds the service key.
    static std::optional<HttpReply> requireUser(const FunctionRequest& request);

    // Work to do before an account is deleted (its stored objects, …), by user id.
    void addAccountCleanup(std::function<void(const QString& userId)> cleanup);
    const QList<std::function<void(const QString&)>>& accountCleanups() const { return cleanups_; }

private:
    void handle(const QHttpServerRequest& request, QHttpServerResponder& responder);
    HttpReply answer(const QHttpServerRequest& request);

    DevServer& server_;
    QHash<QString, FunctionHandler> handlers_;
    QList<std::function<void(const QString&)>> cleanups_;
};

} // namespace vantorel::devserver
