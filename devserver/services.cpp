#include "devserver/auth/auth_service.h"
#include "devserver/dev_server.h"
#include "devserver/functions/app_functions.h"
#include "devserver/functions/functions_service.h"
#include "devserver/realtime/realtime_service.h"
#include "devserver/release_site/release_site_service.h"
#include "devserver/rest/rest_service.h"
#include "devserver/storage/storage_service.h"

namespace vantorel::devserver {

// Every service of the server, constructed in this order; each registers its own routes.
void installServices(DevServer& server)
{
    server.addService(std::make_unique<RestService>(server));
    server.addService(std::make_unique<FunctionsService>(server));
    server.addService(std::make_unique<AuthService>(server));
    server.addService(std::make_unique<RealtimeService>(server));
    server.addService(std::make_unique<StorageService>(server)); // after functions: it adds an account cleanup
    server.addService(std::make_unique<ReleaseSiteService>(server));
    registerAppFunctions(*server.service<FunctionsService>(), server);
}

} // namespace vantorel::devserver
