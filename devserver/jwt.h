#pragma once

#include "core/error.h"
#include "core/secret.h"

#include <QJsonObject>
#include <QString>

namespace vantorel::devserver {

// Why a token was refused. Expired is told apart: the services answer it with its own code.
class JwtError : public Error {
public:
    enum class Reason { Malformed, BadSignature, Expired, NotYetValid };
    JwtError(Reason reason, QString message);
    Reason reason() const noexcept { return reason_; }

private:
    Reason reason_;
};

// The audience of this server's tokens.
inline const QString kTokenAudience = QStringLiteral("authenticated");

// HS256 tokens signed with the server's secret.
class Jwt {
public:
    explicit Jwt(Secret secret);

    // 32 random bytes, hex: the secret of a run that configured none.
    static Secret randomSecret();

    Secret sign(const QJsonObject& claims) const;
    // Checks the header, the signature (canonical base64url only), exp (required)
    // and nbf (30 s of clock skew), and the audience: a token naming one must name
    // kTokenAudience, and a user's token (role "authenticated") must name it; the
    // project keys name none. Returns the claims.
    QJsonObject verify(const QString& token) const;

    // Claims of a key: {"iss":"devserver","ref":"local","role":<role>,"iat":<fixed>,"exp":iat+10 years}:
    // the same secret always gives the same key.
    Secret signKey(const QString& role) const;

    static qint64 now(); // epoch seconds

private:
    Secret secret_;
};

// Constant-time comparison: the time taken must not tell how many bytes matched.
bool sameBytes(const QByteArray& a, const QByteArray& b);

} // namespace vantorel::devserver
