/*
 * Keeps one environment in a function-local static that the other functions read. Until
 * setProcessEnvironment assigns a loaded one, they answer from a default-constructed environment.
 */
#include "app/environment.h"

namespace vantorel::app {

namespace {
common::Environment& instance()
{
    static common::Environment environment;
    return environment;
}
} // namespace

const common::Environment& processEnvironment() { return instance(); }
void setProcessEnvironment(common::Environment environment) { instance() = std::move(environment); }

std::optional<QString> envValue(const QString& key) { return instance().value(key); }
QString releaseSiteBaseUrl() { return instance().releaseSiteBaseUrl(); }

} // namespace vantorel::app
