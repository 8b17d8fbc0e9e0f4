#pragma once

#include "core/secret.h"

#include <QString>

namespace vantorel::backend::pkce {

// A random code verifier: 64 characters of A-Z a-z 0-9 - . _ ~ from the system generator.
Secret makeVerifier();
// base64url(SHA-256(verifier)) without padding: the "s256" code challenge.
QString challengeFor(const Secret& verifier);

} // namespace vantorel::backend::pkce
