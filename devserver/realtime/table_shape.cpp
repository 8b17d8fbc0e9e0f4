/*
 * Reads a table's columns, primary key and column rights from the PostgreSQL catalog in one query,
 * then answers questions about them from memory. A loaded shape is a snapshot: later grants or
 * column changes show only in a shape loaded anew.
 */
#include "devserver/realtime/table_shape.h"

#include <algorithm>

namespace vantorel::devserver {

// Inner quotes are doubled before the outer pair is added, or that pair would be doubled too.
QString quotedIdentifier(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

TableShape TableShape::load(PgConnection& sql, const QString& schema, const QString& table)
{
    // Gives one row per live column. The LEFT JOIN keeps tables without a primary key, whose
    // columns get position 0. For a key (b, a) over columns a = 1 and b = 2, indkey is "2 1", so b
    // gets position 1 and a position 2.
    const PgResult r = sql.exec(QStringLiteral(
        "SELECT a.attname, t.typname, c.relrowsecurity, "
        "       coalesce((SELECT k.ord FROM unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord) WHERE k.attnum = a.attnum), 0), "
        "       has_column_privilege('anon', c.oid, a.attnum, 'SELECT'), "
        "       has_column_privilege('authenticated', c.oid, a.attnum, 'SELECT'), "
        "       has_column_privilege('service_role', c.oid, a.attnum, 'SELECT') "
        "FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "JOIN pg_type t ON t.oid = a.atttypid "
        "LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary "
        "WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'p') "
        "ORDER BY a.attnum"),
        {schema, table});
    TableShape shape;
    shape.schema_ = schema;
    shape.table_ = table;
    // The order must match the privilege columns of the query: role k is read from column 4 + k,
    // so service_role from column 6.
    static const QStringList roles{QStringLiteral("anon"), QStringLiteral("authenticated"), QStringLiteral("service_role")};
    for (int row = 0; row < r.rows(); ++row) {
        Column column;
        column.name = r.text(row, 0);
        column.type = r.text(row, 1);
        shape.rowSecurity_ = r.text(row, 2) == QLatin1String("t");
        column.keyPosition = r.text(row, 3).toInt();
        for (int k = 0; k < roles.size(); ++k)
            if (r.text(row, 4 + k) == QLatin1String("t"))
                column.selectableBy.append(roles[k]);
        shape.columns_.append(column);
    }
    return shape;
}

// The pointer leads into this shape's own list and is valid only as long as the shape.
const TableShape::Column* TableShape::column(const QString& name) const
{
    for (const Column& c : columns_)
        if (c.name == name)
            return &c;
    return nullptr;
}

QStringList TableShape::primaryKey() const
{
    QList<const Column*> key;
    for (const Column& c : columns_)
        if (c.keyPosition > 0)
            key.append(&c);
    // The columns were gathered in table order, which may differ from key order.
    std::sort(key.begin(), key.end(), [](const Column* a, const Column* b) { return a->keyPosition < b->keyPosition; });
    QStringList names;
    for (const Column* c : key)
        names.append(c->name);
    return names;
}

// False also for an unknown column and for a role other than the three that load asks about.
bool TableShape::canSelect(const QString& role, const QString& column) const
{
    const Column* c = this->column(column);
    return c && c->selectableBy.contains(role);
}

QString TableShape::qualifiedName() const { return quotedIdentifier(schema_) + QLatin1Char('.') + quotedIdentifier(table_); }

} // namespace vantorel::devserver
