#pragma once

namespace vantorel::devserver {

class DevServer;
class FunctionsService;

// What the application's functions need of its own schema: "deleteUser" also removes the
// account's stored objects (its folders in the user buckets and the folders of its spaces),
// which the foreign keys cannot reach.
void registerAppFunctions(FunctionsService& functions, DevServer& server);

} // namespace vantorel::devserver
