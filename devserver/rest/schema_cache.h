#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::devserver {

class PgConnection;

namespace rest {

struct ColumnInfo {
    QString name;
    QString type; // format_type(): "text", "uuid[]", "timestamp with time zone", …
};

struct RelationInfo {
    QString name;
    bool isView = false;
    QList<ColumnInfo> columns; // in attribute order
    QStringList primaryKey;
    QList<QStringList> uniqueKeys; // primary key included

    const ColumnInfo* column(const QString& name) const;
    bool isUnique(const QStringList& columns) const; // some unique key has exactly these columns
};

struct ForeignKey {
    QString name;
    QString table;
    QStringList columns;
    QString refTable;
    QStringList refColumns;
};

struct FunctionArg {
    QString name; // empty for an unnamed parameter
    QString type;
    bool hasDefault = false;
};

struct FunctionInfo {
    QString name;
    QList<FunctionArg> args; // the input arguments, in order
    bool returnsSet = false;
    bool returnsVoid = false;
    QString returnType;          // format_type of the result type
    QString returnRelation;      // the public table or view whose rows it returns, if any
    QList<ColumnInfo> outColumns; // columns of a composite result (table rows, OUT or TABLE columns)

    bool returnsRows() const { return !outColumns.isEmpty(); }
    // One unnamed json/jsonb parameter: the whole request body is its value.
    bool takesWholeBody() const;
};

// What the REST interface may reach in schema public: tables, views, their
// columns and keys, foreign keys between them, and functions. Read from the
// catalog as the server itself; the caller's rights are checked by PostgreSQL.
class SchemaCache {
public:
    void load(PgConnection& connection);
    bool isLoaded() const { return loaded_; }

    const RelationInfo* relation(const QString& name) const;
    QList<const FunctionInfo*> functions(const QString& name) const;
    const QList<ForeignKey>& foreignKeys() const { return foreignKeys_; }

private:
    bool loaded_ = false;
    QHash<QString, RelationInfo> relations_;
    QMultiHash<QString, FunctionInfo> functions_;
    QList<ForeignKey> foreignKeys_;
};

} // namespace rest
} // namespace vantorel::devserver
