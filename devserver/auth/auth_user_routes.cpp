// The endpoints of a signed-in user: GET/PUT /auth/v1/user and POST /auth/v1/logout.

#include "devserver/auth/auth_call.h"
#include "devserver/auth/auth_error.h"
#include "devserver/auth/auth_service.h"

namespace vantorel::devserver {

// Without a scope the user is signed out everywhere. An unknown scope is refused before any
// session is deleted.
HttpReply AuthService::logout(AuthCall& call)
{
    const SignedIn caller = requireSignedIn(call);
    const QString scope = call.param(QStringLiteral("scope"));
    LogoutScope chosen = LogoutScope::Global;
    if (scope == QLatin1String("local"))
        chosen = LogoutScope::Local;
    else if (scope == QLatin1String("others"))
        chosen = LogoutScope::Others;
    else if (!scope.isEmpty() && scope != QLatin1String("global"))
        throw AuthError::validation(QStringLiteral("Unsupported logout scope \"%1\"").arg(scope));
    // Both ids come from the signed-in caller and not from request parameters, so a request can
    // end only sessions of its own user.
    sessions_.end(chosen, caller.sessionId, caller.userId);
    return HttpReply::empty(204);
}

HttpReply AuthService::getUser(AuthCall& call)
{
    const SignedIn caller = requireSignedIn(call);
    return HttpReply::json(200, users_.json(caller.userId));
}

// Address and app_metadata are checked before the first write, so a request refused for either
// changes nothing. The password is handled next, the metadata last.
HttpReply AuthService::updateUser(AuthCall& call)
{
    const SignedIn caller = requireSignedIn(call);
    const QJsonObject body = call.body();
    const AuthUserRecord user = *users_.find(caller.userId);

    const QString email = authbody::email(body);
    // The current address passes in any letter case and is then ignored, so a client may send it
    // back along with other changes.
    if (!email.isEmpty() && email.compare(user.email, Qt::CaseInsensitive) != 0)
        throw AuthError(422, QStringLiteral("validation_failed"), QStringLiteral("Changing the email address is not supported by this server"));
    // Tests for the key alone, so even a null app_metadata is refused.
    if (body.contains(QStringLiteral("app_metadata")))
        throw AuthError(403, QStringLiteral("not_admin"), QStringLiteral("User not allowed"));

    // A null password counts as not given.
    if (body.contains(QStringLiteral("password")) && !body.value(QStringLiteral("password")).isNull()) {
        const Secret password(authbody::text(body, QStringLiteral("password")));
        checkPasswordStrength(password);
        // Must run before setPassword, as it compares with the hash still stored.
        if (users_.passwordMatches(user.id, password))
            throw AuthError(422, QStringLiteral("same_password"), QStringLiteral("New password should be different from the old password."));
        users_.setPassword(user.id, password);
    }
    if (const std::optional<QJsonObject> data = authbody::object(body, QStringLiteral("data"))) {
        // Merged into the metadata; a null removes its key.
        QJsonObject metadata = user.userMetadata;
        // With {"a":1,"b":2} stored, the data {"b":null,"c":3} gives {"a":1,"c":3}. The merge is
        // one level deep: a nested object replaces the old one whole.
        for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
            if (it.value().isNull())
                metadata.remove(it.key());
            else
                metadata.insert(it.key(), it.value());
        }
        users_.setUserMetadata(user.id, metadata);
    }
    // Read again from the database, so the answer shows the values just written.
    return HttpReply::json(200, users_.json(user.id));
}

} // namespace vantorel::devserver
