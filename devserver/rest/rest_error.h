#pragma once

#include "core/error.h"
#include "devserver/http_message.h"

#include <QJsonValue>
#include <QString>

namespace vantorel::devserver {

class PgError;

// A REST failure with its HTTP status and the error body {code, message, details, hint}.
class RestError : public Error {
public:
    RestError(int status, QString code, QString message, QJsonValue details = QJsonValue::Null,
              QJsonValue hint = QJsonValue::Null);

    int status() const noexcept { return status_; }
    const QJsonValue& details() const noexcept { return details_; }
    const QJsonValue& hint() const noexcept { return hint_; }

    // The name asked for is not in the schema cache: reloading the cache may help.
    bool schemaMiss() const noexcept { return schemaMiss_; }
    RestError& markSchemaMiss() { schemaMiss_ = true; return *this; }

    HttpReply reply() const;

    // The status PostgreSQL's error maps to; 42501 depends on whether the caller is anonymous.
    static RestError fromPg(const PgError& error, const QString& role);
    static int statusForSqlState(const QString& sqlState, const QString& role);

    // Common failures of the query grammar and the schema.
    static RestError parse(const QString& message, const QString& details = {});     // 400 PGRST100
    static RestError tableNotFound(const QString& table);                            // 404 PGRST205
    static RestError columnNotFound(const QString& relation, const QString& column); // 400 42703
    static RestError bodyColumnNotFound(const QString& relation, const QString& column); // 400 PGRST204

private:
    int status_;
    QJsonValue details_;
    QJsonValue hint_;
    bool schemaMiss_ = false;
};

} // namespace vantorel::devserver
