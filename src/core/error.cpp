/*
 * Builds a failure together with the UTF-8 bytes `what()` returns.
 */
#include "core/error.h"

namespace vantorel {

Error::Error(QString message, QString code)
    : message_(std::move(message)), code_(std::move(code)), utf8_(message_.toUtf8())
{
}

} // namespace vantorel
