#pragma once

#include "core/error.h"
#include "core/secret.h"
#include "devserver/database.h"

#include <QHttpServerRequest>
#include <QJsonObject>
#include <QString>

namespace vantorel::devserver {

class Jwt;

// Why the key or token of a request was refused. Each service shapes the answer its own way.
class CallerError : public Error {
public:
    enum class Reason {
        MissingApiKey,   // no apikey header
        InvalidApiKey,   // apikey is not one of this server's keys
        InvalidToken,    // Authorization is not a token of this server
        ExpiredToken,    // a token of this server past its exp
        RoleNotAllowed,  // a valid token whose role is not anon/authenticated/service_role
    };
    CallerError(Reason reason, QString message);
    Reason reason() const noexcept { return reason_; }

private:
    Reason reason_;
};

// Who sent a request, from its apikey and Authorization headers.
struct Caller {
    QString role;           // anon | authenticated | service_role
    QJsonObject claims;     // claims of the bearer token (the key's own claims without a user token)
    bool userToken = false; // Authorization carried a token other than the project key
    Secret token;           // the bearer token as sent (the key when there was none)

    QString userId() const; // the "sub" claim; empty for keys

    // The database context of this caller for a request.
    RequestContext context(const QHttpServerRequest& request) const;
};

// Maps apikey + Authorization to a role as the hosted gateway does: the apikey
// must be a key of this server (role anon or service_role); a bearer token equal
// to it, or none, keeps the key's role; any other bearer must be a valid token
// of this server, whose "role" claim picks the role. Throws CallerError.
Caller resolveCaller(const Jwt& jwt, const QHttpServerRequest& request);

} // namespace vantorel::devserver
