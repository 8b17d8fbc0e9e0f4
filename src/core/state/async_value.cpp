/*
 * Turns a caught exception into an Error by rethrowing it and letting the first matching handler
 * build the result from its type.
 */
#include "core/state/async_value.h"

namespace vantorel::state {

Error errorFrom(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const Error& e) {
        return e;
    } catch (const std::exception& e) {
        return Error(QString::fromUtf8(e.what()), QStringLiteral("exception"));
    } catch (...) {
        return Error(QStringLiteral("Unknown error"), QStringLiteral("unknown"));
    }
}

} // namespace vantorel::state
