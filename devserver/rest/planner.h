#pragma once

#include "devserver/rest/rest_query.h"
#include "devserver/rest/schema_cache.h"
#include "devserver/rest/sql_params.h"

#include <QSet>
#include <functional>

namespace vantorel::devserver::rest {

// The catalog spelling of a type named in a cast ("int" → "integer"), or nullopt when there is none.
using TypeResolver = std::function<std::optional<QString>(const QString& name)>;

// What rows are read from: a relation (or a function's result) under the alias _t0.
struct Source {
    QString name;              // relation name, for messages and foreign keys
    QList<ColumnInfo> columns; // what `*` and filters may name
    QString from;              // SQL after FROM, ending in "AS _t0"
};

// Turns a parsed query into SQL. Names are checked against the schema cache
// (tables, columns, foreign keys); every value becomes a bound parameter.
class Planner {
public:
    Planner(const SchemaCache& schema, TypeResolver types, SqlParams& params, const Query& query);

    struct Projection {
        QStringList exprs;      // "<expr> AS "key""
        QStringList joins;      // LEFT JOIN LATERAL … ON TRUE
        QStringList conditions; // from !inner embeds
    };

    // The select list over _t0 with its embeds; records which base columns it reads.
    Projection projectTop(const Source& source);

    // Filters of the top level over _t0, ANDed ("TRUE" when none).
    QString topWhere(const Source& source);
    QString topOrderAndPage(const Source& source, bool allowPaging = true);

    // Base columns the projection reads (for RETURNING), in table order.
    QStringList usedColumns(const Source& source) const;

    // SELECT returning (total, page, body): the rows of a read as one JSON text.
    // `with` adds common table expressions in front ("_rows AS MATERIALIZED (…)").
    QString readStatement(const Source& source, bool withCount, bool singular, const QString& with = {});

private:
    Projection project(const std::vector<SelectItem>& items, const Source& source, const QString& alias,
                       const QString& path);
    void embed(const SelectItem& item, const Source& parent, const QString& parentAlias, const QString& parentPath,
               Projection& into, QSet<QString>& keys);
    QString where(const std::vector<Condition>& conditions, const Source& source, const QString& alias);
    QString condition(const Condition& c, const Source& source, const QString& alias);
    QString term(const Filter& f, const Source& source, const QString& alias);
    QString fieldExpr(const Field& f, const Source& source, const QString& alias);
    QString orderBy(const QList<OrderTerm>& order, const Source& source, const QString& alias);
    QString page(const Level& level);
    const Level* level(const QString& path) const;
    QString nextAlias(const char* prefix);

    const SchemaCache& schema_;
    TypeResolver types_;
    SqlParams& params_;
    const Query& query_;
    QSet<QString> usedLevels_;
    QSet<QString> baseColumns_;
    int aliases_ = 0;
};

// A PostgreSQL array literal of text elements, each quoted: {"a","b \"c\""}.
QString arrayLiteral(const QStringList& elements);

} // namespace vantorel::devserver::rest
