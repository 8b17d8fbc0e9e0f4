#pragma once

#include "common/services/environment.h"

#include <QString>
#include <optional>

// The environment the shell loaded at start-up, for the start-up steps
// themselves; each window's container holds it as common::environmentProvider,
// through which everything below the shell reads it.
namespace vantorel::app {

const common::Environment& processEnvironment();
void setProcessEnvironment(common::Environment environment);

std::optional<QString> envValue(const QString& key);
QString releaseSiteBaseUrl();

} // namespace vantorel::app
