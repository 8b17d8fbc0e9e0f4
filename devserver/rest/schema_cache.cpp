/*
 * Keeps a copy of the catalog of schema public, so that requests can be planned without asking the
 * database about names. load runs three queries, for relations, foreign keys and functions, each
 * giving a single JSON value that is unpacked into the matching container. The lookups then work
 * on those containers alone and hand out pointers into them. Such a pointer is valid until the
 * next load, which clears the containers first, so it must not be kept across a reload.
 */
#include "devserver/rest/schema_cache.h"

#include "devserver/pg_connection.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vantorel::devserver::rest {

// Compares names exactly, including case. The result points into columns and is nullptr for an
// unknown name, which the write handlers turn into an error.
const ColumnInfo* RelationInfo::column(const QString& n) const
{
    for (const ColumnInfo& c : columns)
        if (c.name == n)
            return &c;
    return nullptr;
}

// Compares as sets, because the catalog query collects the columns of a unique index in no fixed
// order. A key of (a, b) matches b, a but not a alone, and a larger list such as a, b, c does not
// match either.
bool RelationInfo::isUnique(const QStringList& cols) const
{
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    for (const QStringList& key : uniqueKeys)
        if (sorted(key) == sorted(cols))
            return true;
    return false;
}

// True for a function whose single input is an unnamed json or jsonb argument. OUT columns do not
// disturb this, since load puts just the inputs into args.
bool FunctionInfo::takesWholeBody() const
{
    return args.size() == 1 && args[0].name.isEmpty() &&
           (args[0].type == QLatin1String("json") || args[0].type == QLatin1String("jsonb"));
}

namespace {

// A value that is not an array, null included, gives an empty list, so a missing key reads as no
// names.
QStringList strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out << e.toString();
    return out;
}

// Each query returns one json value so that arrays of names arrive intact.
const char* kRelations = R"SQL(
SELECT coalesce(json_agg(json_build_object(
  'name', c.relname,
  'view', c.relkind IN ('v', 'm'),
  'columns', (SELECT coalesce(json_agg(json_build_object('name', a.attname, 'type', format_type(a.atttypid, a.atttypmod))
                                ORDER BY a.attnum), '[]')
              FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped),
  'pk', (SELECT coalesce(json_agg(a.attname ORDER BY k.ord), '[]')
         FROM pg_index i CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord)
         JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum
         WHERE i.indrelid = c.oid AND i.indisprimary),
  'unique', (SELECT coalesce(json_agg(u.cols), '[]') FROM (
               SELECT (SELECT json_agg(a.attname) FROM unnest(i.indkey) AS k(attnum)
                       JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum) AS cols
               FROM pg_index i WHERE i.indrelid = c.oid AND i.indisunique AND i.indpred IS NULL AND i.indexprs IS NULL) u)
)), '[]')
FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'm', 'f', 'p')
)SQL";

// The two column lists are ordered by their position in the constraint, so entry i of columns
// refers to entry i of refColumns. For a key (a, b) that references (x, y), a pairs with x and b
// with y. Constraints with one end outside public are left out.
const char* kForeignKeys = R"SQL(
SELECT coalesce(json_agg(json_build_object(
  'name', con.conname,
  'table', src.relname,
  'columns', (SELECT json_agg(a.attname ORDER BY k.ord) FROM unnest(con.conkey) WITH ORDINALITY AS k(attnum, ord)
              JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum),
  'refTable', dst.relname,
  'refColumns', (SELECT json_agg(a.attname ORDER BY k.ord) FROM unnest(con.confkey) WITH ORDINALITY AS k(attnum, ord)
                 JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.attnum)
)), '[]')
FROM pg_constraint con
JOIN pg_class src ON src.oid = con.conrelid JOIN pg_namespace sn ON sn.oid = src.relnamespace
JOIN pg_class dst ON dst.oid = con.confrelid JOIN pg_namespace dn ON dn.oid = dst.relnamespace
WHERE con.contype = 'f' AND sn.nspname = 'public' AND dn.nspname = 'public'
)SQL";

// Input arguments are the modes i, b (inout) and v; OUT and TABLE columns (o, b, t) shape the result.
const char* kFunctions = R"SQL(
SELECT coalesce(json_agg(json_build_object(
  'name', p.proname,
  'set', p.proretset,
  'void', p.prorettype = 'void'::regtype,
  'returnType', format_type(p.prorettype, NULL),
  'returnRelation', (SELECT rc.relname FROM pg_type t JOIN pg_class rc ON rc.oid = t.typrelid
                     JOIN pg_namespace rn ON rn.oid = rc.relnamespace
                     WHERE t.oid = p.prorettype AND rn.nspname = 'public'),
  'relationColumns', (SELECT coalesce(json_agg(json_build_object('name', a.attname, 'type', format_type(a.atttypid, a.atttypmod))
                                      ORDER BY a.attnum), '[]')
                      FROM pg_type t JOIN pg_attribute a ON a.attrelid = t.typrelid
                      WHERE t.oid = p.prorettype AND t.typrelid <> 0 AND a.attnum > 0 AND NOT a.attisdropped),
  'args', (SELECT coalesce(json_agg(json_build_object(
              'name', coalesce(p.proargnames[x.ord], ''),
              'type', format_type(x.type, NULL),
              'mode', coalesce(p.proargmodes[x.ord], 'i'),
              'position', x.ord) ORDER BY x.ord), '[]')
           FROM unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) WITH ORDINALITY AS x(type, ord)),
  'inputCount', p.pronargs,
  'defaults', p.pronargdefaults
)), '[]')
FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
WHERE n.nspname = 'public' AND p.prokind = 'f'
)SQL";

} // namespace

void SchemaCache::load(PgConnection& connection)
{
    // Everything is emptied before the queries run, so tables, keys and functions dropped since
    // the last load do not linger.
    relations_.clear();
    functions_.clear();
    foreignKeys_.clear();

    for (const QJsonValue& v : connection.exec(QString::fromLatin1(kRelations)).json(0, 0).toArray()) {
        const QJsonObject o = v.toObject();
        RelationInfo r;
        r.name = o.value(QStringLiteral("name")).toString();
        r.isView = o.value(QStringLiteral("view")).toBool();
        for (const QJsonValue& c : o.value(QStringLiteral("columns")).toArray())
            r.columns.append({c[QStringLiteral("name")].toString(), c[QStringLiteral("type")].toString()});
        // The names come in index order; a relation without a primary key gets an empty list. The
        // primary key also shows up in uniqueKeys, since its index is unique, while partial and
        // expression indexes are left out because they do not make plain columns unique across the
        // whole table.
        r.primaryKey = strings(o.value(QStringLiteral("pk")));
        for (const QJsonValue& u : o.value(QStringLiteral("unique")).toArray())
            r.uniqueKeys.append(strings(u));
        relations_.insert(r.name, r);
    }

    for (const QJsonValue& v : connection.exec(QString::fromLatin1(kForeignKeys)).json(0, 0).toArray()) {
        const QJsonObject o = v.toObject();
        foreignKeys_.append({o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("table")).toString(),
                             strings(o.value(QStringLiteral("columns"))), o.value(QStringLiteral("refTable")).toString(),
                             strings(o.value(QStringLiteral("refColumns")))});
    }

    for (const QJsonValue& v : connection.exec(QString::fromLatin1(kFunctions)).json(0, 0).toArray()) {
        const QJsonObject o = v.toObject();
        FunctionInfo f;
        f.name = o.value(QStringLiteral("name")).toString();
        f.returnsSet = o.value(QStringLiteral("set")).toBool();
        f.returnsVoid = o.value(QStringLiteral("void")).toBool();
        f.returnType = o.value(QStringLiteral("returnType")).toString();
        f.returnRelation = o.value(QStringLiteral("returnRelation")).toString();
        // An INOUT argument goes into both lists: for (IN a, INOUT b, OUT c) the inputs are a, b
        // and the outs are b, c. A variadic argument counts as an input.
        QList<FunctionArg> inputs;
        QList<ColumnInfo> outs;
        bool tableColumns = false;
        for (const QJsonValue& a : o.value(QStringLiteral("args")).toArray()) {
            const QString mode = a[QStringLiteral("mode")].toString();
            const QString name = a[QStringLiteral("name")].toString();
            const QString type = a[QStringLiteral("type")].toString();
            if (mode == QLatin1String("i") || mode == QLatin1String("b") || mode == QLatin1String("v"))
                inputs.append({name, type, false});
            if (mode == QLatin1String("o") || mode == QLatin1String("b") || mode == QLatin1String("t"))
                outs.append({name, type});
            tableColumns = tableColumns || mode == QLatin1String("t");
        }
        // The last pronargdefaults inputs have defaults.
        const int defaults = o.value(QStringLiteral("defaults")).toInt();
        // PostgreSQL allows defaults only at the end of the inputs. With 3 inputs and 2 defaults
        // the loop starts at 1 and marks the second and third; the check on i covers a count
        // larger than the list.
        for (qsizetype i = inputs.size() - defaults; i < inputs.size(); ++i)
            if (i >= 0)
                inputs[i].hasDefault = true;
        f.args = inputs;
        // A TABLE result with one column is still a set of rows with that column, which is why
        // tableColumns matters beside the number of outs.
        if (outs.size() > 1 || tableColumns) {
            f.outColumns = outs; // a single OUT parameter is a scalar result
        } else {
            // Filled when the return type is a composite type, such as a table's row type. For a
            // scalar the list is empty and outColumns stays empty too.
            for (const QJsonValue& c : o.value(QStringLiteral("relationColumns")).toArray())
                f.outColumns.append({c[QStringLiteral("name")].toString(), c[QStringLiteral("type")].toString()});
        }
        // Overloads share a name, so an entry has to be added beside earlier ones and not replace
        // them; functions gathers them again.
        functions_.insert(f.name, f);
    }
    // Set last, so a first load that throws does not count as done.
    loaded_ = true;
}

// Gives nullptr for an unknown name, which RestService answers with a table-not-found error.
const RelationInfo* SchemaCache::relation(const QString& name) const
{
    const auto it = relations_.constFind(name);
    return it == relations_.constEnd() ? nullptr : &*it;
}

// Returns the overloads of one name, or an empty list when there is none. The walk can stop at the
// first different key because entries with equal keys lie next to each other.
QList<const FunctionInfo*> SchemaCache::functions(const QString& name) const
{
    QList<const FunctionInfo*> found;
    for (auto it = functions_.constFind(name); it != functions_.constEnd() && it.key() == name; ++it)
        found.append(&*it);
    return found;
}

} // namespace vantorel::devserver::rest
