#pragma once

#include "core/error.h"

#include <QString>
#include <exception>

namespace vantorel {

// A state failure ("Bad state: …") and a time-out ("TimeoutException: …").
Error stateError(const QString& message);
Error timeoutError(const QString& message);

// The text form that views show and results embed: "Exception: " and the
// message, "Bad state: " for state failures, "TimeoutException: " for time-outs.
QString errorText(const std::exception& error);
QString errorText(std::exception_ptr error);

// The user-facing message of a caught failure: a vantorel::Error's own
// message, any other exception's what(), "Unknown error" for the rest.
QString messageOf(std::exception_ptr failure);

} // namespace vantorel
