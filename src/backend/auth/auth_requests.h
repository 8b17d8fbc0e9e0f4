#pragma once

#include "backend/auth/auth_types.h"
#include "backend/http_response.h"

namespace vantorel::backend::authrequests {

// The requests of the auth service, each with the API version header and its bearer:
// the project key for the public endpoints, the user's token for /user and /logout.
BackendRequest signUp(const Secret& anonKey, const QString& email, const Secret& password, const SignUpOptions& options,
                      const QString& codeChallenge);
BackendRequest signInWithPassword(const Secret& anonKey, const QString& email, const Secret& password);
BackendRequest refresh(const Secret& anonKey, const Secret& refreshToken);
BackendRequest exchangeCode(const Secret& anonKey, const Secret& authCode, const Secret& verifier);
BackendRequest recover(const Secret& anonKey, const QString& email, const QString& redirectTo, const QString& codeChallenge);
BackendRequest updateUser(const Secret& accessToken, const UserAttributes& attributes);
BackendRequest getUser(const Secret& accessToken);
BackendRequest logout(const Secret& accessToken, SignOutScope scope);

} // namespace vantorel::backend::authrequests
