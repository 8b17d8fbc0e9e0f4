#include "devserver/functions/app_functions.h"

#include "devserver/dev_server.h"
#include "devserver/functions/functions_service.h"

namespace vantorel::devserver {

void registerAppFunctions(FunctionsService& functions, DevServer& server)
{
    // Runs before the account row goes, while its spaces still name their folders.
    functions.addAccountCleanup([&server](const QString& userId) {
        server.database().exec(QStringLiteral("DELETE FROM storage.objects o USING private.account_objects($1::uuid) a "
                                              "WHERE o.bucket_id = a.bucket_id AND o.name = a.name"),
                               {userId});
    });
}

} // namespace vantorel::devserver
