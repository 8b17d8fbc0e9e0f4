#pragma once

#include "devserver/pg_connection.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vantorel::devserver {

// What realtime needs to know of a table: its columns in table order with their
// type names, its primary key, whether row security is on, and which of the
// request roles may select each column.
class TableShape {
public:
    struct Column {
        QString name;
        QString type;        // pg_type.typname: int4, text, _text, timestamptz, …
        int keyPosition = 0; // 1-based position in the primary key; 0 when not part of it
        QStringList selectableBy;
    };

    // Reads the catalog as the server. A missing table gives a shape with exists() false.
    static TableShape load(PgConnection& sql, const QString& schema, const QString& table);

    bool exists() const { return !columns_.isEmpty(); }
    const QList<Column>& columns() const { return columns_; }
    const Column* column(const QString& name) const;
    QStringList primaryKey() const; // in key order; empty without one
    bool rowSecurity() const { return rowSecurity_; }
    bool canSelect(const QString& role, const QString& column) const;

    // "schema"."table", quoted for SQL.
    QString qualifiedName() const;

private:
    QString schema_;
    QString table_;
    QList<Column> columns_;
    bool rowSecurity_ = false;
};

// An identifier quoted for SQL: "a""b".
QString quotedIdentifier(const QString& name);

} // namespace vantorel::devserver
