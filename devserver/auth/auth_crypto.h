#pragma once

#include "core/secret.h"

#include <QString>

// Random tokens and digests of the auth server. Stored forms are digests, so the
// tables never hold a usable token.
namespace vantorel::devserver::authcrypto {

// `bytes` random bytes from the system generator, base64url without padding.
Secret randomToken(int bytes = 32);
// Six random decimal digits: the code a mail shows beside its link.
Secret otpCode();

QString sha256Hex(const QString& text);
QString sha224Hex(const QString& text);

// base64url(SHA-256(verifier)) without padding: the "s256" challenge of a verifier.
QString s256Challenge(const QString& verifier);
// Whether `verifier` answers `challenge` under `method` ("s256" or "plain"), in constant time.
bool verifierMatches(const QString& method, const QString& challenge, const QString& verifier);

} // namespace vantorel::devserver::authcrypto
