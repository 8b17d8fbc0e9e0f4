#pragma once

#include "devserver/pg_connection.h"

#include <QString>

namespace vantorel::devserver::rest {

// The bound values of one statement. Every value from a request goes through
// add() and reaches SQL only as "$n".
class SqlParams {
public:
    QString add(const QString& value); // throws RestError for text PostgreSQL cannot hold (NUL)
    const PgParams& values() const { return values_; }

private:
    PgParams values_;
};

// "name" with inner quotes doubled: catalog names, and the aliases a select list gives.
QString quoteIdent(const QString& name);

} // namespace vantorel::devserver::rest
