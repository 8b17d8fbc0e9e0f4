#pragma once

#include "devserver/caller.h"

#include <QHttpServerRequest>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace vantorel::devserver {

// One request to /auth/v1 as the handlers see it.
struct AuthCall {
    const QHttpServerRequest& request;
    QByteArray method;
    QString route;                                   // the path below /auth/v1/, e.g. "token"
    QList<std::pair<QString, QString>> query;
    bool versioned = false;                          // X-Supabase-Api-Version ≥ 2024-01-01
    std::optional<Caller> caller;                    // absent: no key checked (links) or a refused bearer
    std::optional<CallerError::Reason> bearerRefusal; // why the bearer was refused

    // The first value of a query parameter; empty when absent.
    QString param(const QString& name) const;
    // The JSON object body (an empty body is {}); anything else throws AuthError validation_failed.
    QJsonObject body() const;
};

// Fields of a request body; a present value of the wrong kind throws AuthError validation_failed.
namespace authbody {
QString text(const QJsonObject& body, const QString& key);
std::optional<QJsonObject> object(const QJsonObject& body, const QString& key);
} // namespace authbody

} // namespace vantorel::devserver
