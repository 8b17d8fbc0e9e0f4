#pragma once

#include "common/services/environment.h"

#include <QString>
#include <optional>

// The environment the shell loaded at start-up. The window's container holds
// it as common::environmentProvider; these reach it for the code that does not
// receive the container yet.
namespace vantorel::app {

const common::Environment& processEnvironment();
void setProcessEnvironment(common::Environment environment);

std::optional<QString> envValue(const QString& key);
QString releaseSiteBaseUrl();

} // namespace vantorel::app
