#pragma once

#include "core/secret.h"

#include <QString>

namespace vantorel::backend::pkce {

// A random code verifier: 64 characters of A-Z a-z 0-9 - . _ ~ from the system generator.
Secret makeVerifier();
// `length` characters of `alphabet`, each from the system generator.
Secret makeVerifier(int length, QLatin1String alphabet);
// base64url(SHA-256(verifier)) without padding: the "s256" code challenge.
QString challengeFor(const Secret& verifier);

} // namespace vantorel::backend::pkce
