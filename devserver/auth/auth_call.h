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
    // The JSON object body (an empty body is {}); anything else, and text with a
    // NUL character anywhere in it, throws AuthError (bad_json, validation_failed).
    QJsonObject body() const;
    // Who sent the request, for rate limits: the peer's address.
    QString client() const;
    // Throws validation_failed when a query parameter holds a NUL character.
    void refuseNulInQuery() const;
};

// Fields of a request body; a present value of the wrong kind throws AuthError validation_failed.
namespace authbody {
QString text(const QJsonObject& body, const QString& key);
std::optional<QJsonObject> object(const QJsonObject& body, const QString& key);
// The "email" field, trimmed; longer than an address may be throws validation_failed (422).
QString email(const QJsonObject& body);
inline constexpr int maxEmailLength = 255;
} // namespace authbody

} // namespace vantorel::devserver
