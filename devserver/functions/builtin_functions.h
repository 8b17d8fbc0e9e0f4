#pragma once

#include <QStringList>

namespace vantorel::devserver {

class DevServer;
class FunctionsService;

// The functions the application calls: the key functions, which answer from the
// server's configuration (DevServerConfig::secrets), and "deleteUser".
void registerBuiltinFunctions(FunctionsService& functions, DevServer& server);

// The configuration names the key functions read (OPENAI_API_KEY, …).
QStringList builtinSecretNames();

} // namespace vantorel::devserver
