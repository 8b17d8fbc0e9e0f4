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

} // namespace vantorel
