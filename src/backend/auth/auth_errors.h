#pragma once

#include "backend/backend_error.h"
#include "backend/http_response.h"

namespace vantorel::backend {

// An auth service error answer: the message is msg ?? message ?? error_description
// ?? error; the code is "code" when the answer carries X-Supabase-Api-Version,
// else "error_code" (the legacy shape puts the HTTP status in "code").
BackendError authErrorFromResponse(const HttpResponse& response);

// Refusals of the client itself, before any request; status 400 like a refused request.
BackendError sessionMissing();
BackendError verifierMissing();

// A failure worth trying again later (no answer, or a server fault); anything
// else means the session is no longer good.
bool isRetryable(const BackendError& error);

} // namespace vantorel::backend
