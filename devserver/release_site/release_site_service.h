#pragma once

#include "devserver/dev_service.h"
#include "devserver/http_message.h"

#include <QHttpServerRequest>

namespace vantorel::devserver {

class DevServer;

// A local stand-in for the product's release site, so a local run reaches
// nothing beyond this machine: the update feed "/updates/appcast.xml" names
// the running version (a check finds nothing to offer), and the pages the
// e-mailed links land on ("/email-confirmation", "/reset-password") tell the
// user in Korean what happened and how to go on in the application.
class ReleaseSiteService : public DevService {
public:
    explicit ReleaseSiteService(DevServer& server);

    static HttpReply appcast(const QString& version, const QString& siteUrl);
    static HttpReply emailConfirmationPage(const QHttpServerRequest& request);
    static HttpReply resetPasswordPage(const QHttpServerRequest& request);
};

} // namespace vantorel::devserver
