/*
 * Makes tagged failures and turns failures into text. The code set by stateError or timeoutError
 * is what errorText later compares to choose a prefix, so both sides share the constants below.
 */
#include "core/error_text.h"

#include "core/state/async_value.h"

namespace vantorel {

namespace {
const QString stateCode = QStringLiteral("state");
const QString timeoutCode = QStringLiteral("timeout");
} // namespace

Error stateError(const QString& message) { return Error(message, stateCode); }
Error timeoutError(const QString& message) { return Error(message, timeoutCode); }

QString errorText(const std::exception& error)
{
    // Exceptions of other types have no code, so only what() is available, read as UTF-8.
    const auto* own = dynamic_cast<const Error*>(&error);
    if (!own)
        return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
    if (own->code() == stateCode)
        return QStringLiteral("Bad state: ") + own->message();
    if (own->code() == timeoutCode)
        return QStringLiteral("TimeoutException: ") + own->message();
    return QStringLiteral("Exception: ") + own->message();
}

QString errorText(std::exception_ptr error)
{
    try {
        // Rethrowing is how the held exception's type is recovered; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Exception: unknown failure");
    }
}

QString messageOf(std::exception_ptr failure) { return state::errorFrom(std::move(failure)).message(); }

} // namespace vantorel
