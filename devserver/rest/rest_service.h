#pragma once

#include "devserver/dev_service.h"
#include "devserver/http_message.h"
#include "devserver/rest/schema_cache.h"

#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantorel::devserver {

class DevServer;

// /rest/v1: tables, views and functions of schema public. Each request becomes
// one parametrised statement run in a transaction as the caller's role with the
// caller's claims, so row policies decide what is seen and changed.
class RestService : public DevService {
public:
    explicit RestService(DevServer& server);

    // Reads the catalog again (after DDL); misses reload it by themselves too.
    void reloadSchema();

private:
    void handle(const QHttpServerRequest& request, QHttpServerResponder& responder);
    QCoro::Task<HttpReply> answer(const QHttpServerRequest& request);
    std::optional<QString> resolveType(const QString& name);

    DevServer& server_;
    rest::SchemaCache schema_;
    QHash<QString, std::optional<QString>> types_;
};

} // namespace vantorel::devserver
