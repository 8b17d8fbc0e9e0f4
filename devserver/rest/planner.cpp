/*
 * Builds the SQL for a parsed query, checking table, column and foreign key names against the
 * schema and handing values to the shared parameter list. readStatement drives a read: projectTop
 * turns the select list into expressions, and embed adds a lateral join for each embedded
 * relation, calling project again for its children. Filters at each depth go through where,
 * condition, term and fieldExpr. The planner gathers state as it goes: the alias counter, the
 * levels claimed by embeds and the base columns read, so usedColumns has an answer only after the
 * projection is built.
 */
#include "devserver/rest/planner.h"

#include "devserver/rest/rest_error.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vantorel::devserver::rest {

namespace {

// Returns null for an unknown name. The pointer leads into source.columns, so it must not outlive
// the source or a change to its list.
const ColumnInfo* findColumn(const Source& source, const QString& name)
{
    for (const ColumnInfo& c : source.columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Builds the dotted keys of query_.levels: "author" below the top, "posts.author" below "posts".
QString joinPath(const QString& parent, const QString& name) { return parent.isEmpty() ? name : parent + QLatin1Char('.') + name; }

// One way to join the two tables. childColumns[i] pairs with parentColumns[i], whichever side
// holds the key, so the join code need not know the direction.
struct Relationship {
    ForeignKey fk;
    bool manyToOne = false; // the parent holds the key
    // Also true when the child holds the key but its key columns are unique, which makes the link
    // one-to-one.
    bool toOne = false;
    QStringList childColumns;
    QStringList parentColumns;
};

// manyToOne is tested first because toOne is set for that case as well.
QJsonObject describe(const Relationship& r, const QString& parent, const QString& child)
{
    const QString cardinality = r.manyToOne ? QStringLiteral("many-to-one") : (r.toOne ? QStringLiteral("one-to-one") : QStringLiteral("one-to-many"));
    return QJsonObject{{QStringLiteral("cardinality"), cardinality},
                       {QStringLiteral("embedding"), QStringLiteral("%1 with %2").arg(parent, child)},
                       {QStringLiteral("relationship"),
                        QStringLiteral("%1 using %2(%3) and %4(%5)")
                            .arg(r.fk.name, r.fk.table, r.fk.columns.join(QStringLiteral(", ")), r.fk.refTable,
                                 r.fk.refColumns.join(QStringLiteral(", ")))}};
}

} // namespace

QString arrayLiteral(const QStringList& elements)
{
    QStringList quoted;
    for (QString e : elements) {
        // Backslashes must be doubled before quotes are escaped; in the other order the backslash
        // added for a quote would itself be doubled and the quote would end the element early. The
        // element a"b becomes "a\"b".
        e.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted << QLatin1Char('"') + e + QLatin1Char('"');
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Keeps references to the schema, parameters and query, so all three must outlive the planner.
// Parameters are appended to the caller's list, which has to be the one sent with the finished
// SQL.
Planner::Planner(const SchemaCache& schema, TypeResolver types, SqlParams& params, const Query& query)
    : schema_(schema), types_(std::move(types)), params_(params), query_(query)
{
}

// One counter serves all prefixes and is raised before use, so no alias repeats within a statement
// and _t0 stays reserved for the top source. A lone embed takes _t1, _j2 and _e3.
QString Planner::nextAlias(const char* prefix) { return QStringLiteral("_%1%2").arg(QLatin1String(prefix)).arg(++aliases_); }

const Level* Planner::level(const QString& path) const
{
    const auto it = query_.levels.constFind(path);
    return it == query_.levels.constEnd() ? nullptr : &*it;
}

Planner::Projection Planner::projectTop(const Source& source)
{
    // The top level belongs to the request without any embed, so it is claimed here and passes the
    // check below.
    usedLevels_.insert(QString());
    Projection p = project(query_.select, source, QStringLiteral("_t0"), QString());
    // This can run only after project, since embed claims the levels while the select list is
    // walked. A filter on "posts" without posts in the select list ends here instead of being
    // dropped silently.
    for (auto it = query_.levels.constBegin(); it != query_.levels.constEnd(); ++it) {
        if (!usedLevels_.contains(it.key()))
            throw RestError(400, QStringLiteral("PGRST108"),
                            QStringLiteral("'%1' is not an embedded resource in this request").arg(it.key()), QJsonValue::Null,
                            QStringLiteral("Verify that '%1' is included in the 'select' query parameter.").arg(it.key()));
    }
    return p;
}

// Walks one select list and calls embed for nested relations, which in turn calls this for their
// children. The key set is shared with embed, so when a column and an embed want the same key, the
// first one named wins.
Planner::Projection Planner::project(const std::vector<SelectItem>& items, const Source& source, const QString& alias,
                                     const QString& path)
{
    Projection p;
    QSet<QString> keys; // a key named twice (`*,likes_count`) is answered once
    const auto add = [&](const QString& expr, const QString& key) {
        if (keys.contains(key))
            return;
        keys.insert(key);
        p.exprs << expr + QStringLiteral(" AS ") + quoteIdent(key);
    };
    for (const SelectItem& item : items) {
        switch (item.kind) {
        case SelectItem::Kind::Star:
            // The star is spelled out column by column, so that repeated keys can be dropped and
            // the base columns recorded.
            for (const ColumnInfo& c : source.columns) {
                if (alias == QLatin1String("_t0"))
                    baseColumns_.insert(c.name);
                add(alias + QLatin1Char('.') + quoteIdent(c.name), c.name);
            }
            break;
        case SelectItem::Kind::Column: {
            QString expr = fieldExpr(item.field, source, alias);
            if (!item.cast.isEmpty()) {
                // The SQL receives the spelling returned by the resolver, not the text of the
                // request, because a type name cannot be a bound parameter.
                const auto type = types_(item.cast.trimmed());
                if (!type)
                    throw RestError(400, QStringLiteral("42704"), QStringLiteral("type \"%1\" does not exist").arg(item.cast));
                expr = QStringLiteral("CAST(%1 AS %2)").arg(expr, *type);
            }
            add(expr, item.alias.isEmpty() ? item.field.outputKey() : item.alias);
            break;
        }
        case SelectItem::Kind::Count:
            // Reached only for a count in the top select list; embed deals with counts among its
            // children before it calls project.
            throw RestError(400, QStringLiteral("PGRST123"), QStringLiteral("Use of aggregate functions is not allowed"));
        case SelectItem::Kind::Embed:
            embed(item, source, alias, path, p, keys);
            break;
        }
    }
    return p;
}

// Finds the one foreign key linking parent and child, builds the child's query correlated with the
// parent's alias, and wraps it so that it gives at most one row with a single JSON column v.
// Parent rows are therefore never multiplied by the join, which keeps limits and totals over the
// parent correct.
void Planner::embed(const SelectItem& item, const Source& parent, const QString& parentAlias, const QString& parentPath,
                    Projection& into, QSet<QString>& keys)
{
    const RelationInfo* child = schema_.relation(item.relation);
    const auto notFound = [&] {
        return RestError(400, QStringLiteral("PGRST200"),
                         QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache").arg(parent.name, item.relation),
                         QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the schema 'public', but no matches were found.")
                             .arg(parent.name, item.relation))
            .markSchemaMiss();
    };
    if (!child)
        throw notFound();

    QList<Relationship> candidates;
    // With posts.author_id referring to users.id, embedding users in posts pairs child id with
    // parent author_id and is to-one; embedding posts in users swaps the pair and is to-many
    // unless author_id is unique. A key from a table to itself matches both tests and gives a
    // candidate for each direction.
    for (const ForeignKey& fk : schema_.foreignKeys()) {
        if (fk.table == parent.name && fk.refTable == child->name)
            candidates.append({fk, true, true, fk.refColumns, fk.columns});
        if (fk.table == child->name && fk.refTable == parent.name)
            candidates.append({fk, false, child->isUnique(fk.columns), fk.columns, fk.refColumns});
    }
    if (!item.hints.isEmpty()) {
        QList<Relationship> hinted;
        for (const Relationship& r : candidates) {
            bool all = true;
            // Every hint must fit the same key, by constraint name or by column. A key over
            // several columns can be hinted only by its constraint name.
            for (const QString& hint : item.hints)
                all = all && (hint == r.fk.name || (r.fk.columns.size() == 1 && r.fk.columns[0] == hint));
            if (all)
                hinted.append(r);
        }
        candidates = hinted;
    }
    if (candidates.isEmpty())
        throw notFound();
    // Picking one candidate silently could return the wrong rows, so the answer lists them all,
    // with a "child!constraint" spelling for each.
    if (candidates.size() > 1) {
        QJsonArray details;
        QStringList options;
        for (const Relationship& r : candidates) {
            details.append(describe(r, parent.name, child->name));
            options << QStringLiteral("'%1!%2'").arg(child->name, r.fk.name);
        }
        throw RestError(300, QStringLiteral("PGRST201"),
                        QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'").arg(parent.name, child->name),
                        details,
                        QStringLiteral("Try changing '%1' to one of the following: %2. Find the desired relationship in the 'details' key.")
                            .arg(child->name, options.join(QStringLiteral(", "))));
    }
    const Relationship& rel = candidates.first();

    // Filters reach an embed by its alias, or by the table's name.
    QString path = joinPath(parentPath, item.embedName());
    // The alias wins when both names have a level. The level under the table's name then stays
    // unclaimed, and projectTop rejects it unless another embed takes it. The path chosen here
    // also prefixes the paths of nested embeds.
    if (!level(path) && !item.alias.isEmpty() && level(joinPath(parentPath, item.relation)))
        path = joinPath(parentPath, item.relation);
    usedLevels_.insert(path);
    const Level* lvl = level(path);

    Source childSource{child->name, child->columns, QString()};
    const QString alias = nextAlias("t");
    childSource.from = QStringLiteral("\"public\".%1 AS %2").arg(quoteIdent(child->name), alias);

    QStringList conditions;
    // The key columns on the parent's side are recorded even if the client did not select them,
    // because the lateral join reads them from the base rows.
    for (qsizetype i = 0; i < rel.childColumns.size(); ++i) {
        if (parentAlias == QLatin1String("_t0"))
            baseColumns_.insert(rel.parentColumns[i]);
        conditions << QStringLiteral("%1.%2 = %3.%4").arg(alias, quoteIdent(rel.childColumns[i]), parentAlias, quoteIdent(rel.parentColumns[i]));
    }
    if (lvl)
        conditions << where(lvl->conditions, childSource, alias);

    // A count as the only child replaces the rows by their number. It respects the embed's filters
    // but not its order, limit or offset.
    const bool countOnly = item.children.size() == 1 && item.children[0].kind == SelectItem::Kind::Count;
    QString inner;
    if (countOnly) {
        inner = QStringLiteral("SELECT count(*) AS \"count\" FROM %1 WHERE %2").arg(childSource.from, conditions.join(QStringLiteral(" AND ")));
    } else {
        for (const SelectItem& c : item.children)
            if (c.kind == SelectItem::Kind::Count)
                throw RestError(400, QStringLiteral("PGRST123"), QStringLiteral("Use of aggregate functions is not allowed"));
        const Projection cp = project(item.children, childSource, alias, path);
        // Conditions from nested !inner embeds filter this child's rows before they are
        // aggregated, so a child without a matching grandchild is left out of the array.
        conditions << cp.conditions;
        inner = QStringLiteral("SELECT %1 FROM %2 %3 WHERE %4").arg(cp.exprs.join(QStringLiteral(", ")), childSource.from,
                                                                     cp.joins.join(QLatin1Char(' ')), conditions.join(QStringLiteral(" AND ")));
        if (lvl) {
            // A to-one embed finds at most one row, so order and paging are left out.
            if (!rel.toOne)
                inner += orderBy(lvl->order, childSource, alias) + page(*lvl);
        }
    }

    const QString join = nextAlias("j");
    const QString rows = nextAlias("e");
    QString value;
    QString present;
    // The three shapes differ when nothing matches: a to-one embed has no row and the left join
    // leaves v NULL, a count still gives [{"count":0}], and json_agg over no rows gives NULL,
    // which coalesce turns into []. The presence test has to match the shape, since an empty array
    // or a zero count is not NULL.
    if (rel.toOne) {
        value = QStringLiteral("SELECT row_to_json(%1.*) AS v FROM (%2) %1").arg(rows, inner);
        present = QStringLiteral("%1.v IS NOT NULL").arg(join);
    } else if (countOnly) {
        value = QStringLiteral("SELECT json_agg(%1.*) AS v FROM (%2) %1").arg(rows, inner);
        present = QStringLiteral("(%1.v->0->>'count')::bigint > 0").arg(join);
    } else {
        value = QStringLiteral("SELECT coalesce(json_agg(%1.*), '[]') AS v FROM (%2) %1").arg(rows, inner);
        present = QStringLiteral("json_array_length(%1.v) > 0").arg(join);
    }
    // The join is added even when the embed puts no key in the output, because the !inner
    // condition refers to its alias.
    into.joins << QStringLiteral("LEFT JOIN LATERAL (%1) AS %2 ON TRUE").arg(value, join);
    if (item.inner)
        into.conditions << present;
    if (!item.emptyEmbed) {
        const QString key = item.alias.isEmpty() ? item.relation : item.alias;
        if (!keys.contains(key)) {
            keys.insert(key);
            into.exprs << QStringLiteral("%1.v AS %2").arg(join, quoteIdent(key));
        }
    }
}

// Gives the SQL for a column or a JSON path inside it, and throws for a column the source lacks.
// The filter, order and select code all come through here, so the name check and the recording of
// base columns cover them alike.
QString Planner::fieldExpr(const Field& f, const Source& source, const QString& alias)
{
    if (!findColumn(source, f.column))
        throw RestError::columnNotFound(source.name, f.column);
    if (alias == QLatin1String("_t0"))
        baseColumns_.insert(f.column);
    QString expr = alias + QLatin1Char('.') + quoteIdent(f.column);
    if (f.path.isEmpty())
        return expr;
    for (const JsonStep& step : f.path) {
        expr += step.asText ? QLatin1String("->>") : QLatin1String("->");
        // The casts tell PostgreSQL which form of the operator is meant: an int takes an array
        // element, a text takes an object key. Without them the type of a bound parameter would be
        // ambiguous.
        expr += step.index ? params_.add(QString::number(*step.index)) + QLatin1String("::int")
                           : params_.add(step.key) + QLatin1String("::text");
    }
    return QLatin1Char('(') + expr + QLatin1Char(')');
}

QString Planner::term(const Filter& f, const Source& source, const QString& alias)
{
    const QString lhs = fieldExpr(f.field, source, alias);
    const auto binary = [&](const char* op, const QString& value) {
        return QStringLiteral("%1 %2 %3").arg(lhs, QLatin1String(op), params_.add(value));
    };
    QString sql;
    switch (f.op) {
    case Op::Eq: sql = binary("=", f.value); break;
    case Op::Neq: sql = binary("<>", f.value); break;
    case Op::Gt: sql = binary(">", f.value); break;
    case Op::Gte: sql = binary(">=", f.value); break;
    case Op::Lt: sql = binary("<", f.value); break;
    case Op::Lte: sql = binary("<=", f.value); break;
    // The star stands for the LIKE wildcard, so "ab*" matches as "ab%". The replacement works on a
    // copy because the filter is const; % and _ in the value keep their LIKE meaning.
    case Op::Like: sql = binary("LIKE", QString(f.value).replace(QLatin1Char('*'), QLatin1Char('%'))); break;
    case Op::Ilike: sql = binary("ILIKE", QString(f.value).replace(QLatin1Char('*'), QLatin1Char('%'))); break;
    case Op::Match: sql = binary("~", f.value); break;
    case Op::Imatch: sql = binary("~*", f.value); break;
    case Op::IsDistinct: sql = binary("IS DISTINCT FROM", f.value); break;
    case Op::Cs: sql = binary("@>", f.value); break;
    case Op::Cd: sql = binary("<@", f.value); break;
    case Op::Ov: sql = binary("&&", f.value); break;
    // The whole list travels as one array parameter, so the SQL has the same form for any length.
    // An empty list becomes {} and matches no row.
    case Op::In: sql = QStringLiteral("%1 = ANY(%2)").arg(lhs, params_.add(arrayLiteral(f.list))); break;
    case Op::Is: {
        // One of five keywords, checked by the parser; never the request's text.
        static const QMap<QString, QString> keyword = {{QStringLiteral("null"), QStringLiteral("IS NULL")},
                                                       {QStringLiteral("not_null"), QStringLiteral("IS NOT NULL")},
                                                       {QStringLiteral("true"), QStringLiteral("IS TRUE")},
                                                       {QStringLiteral("false"), QStringLiteral("IS FALSE")},
                                                       {QStringLiteral("unknown"), QStringLiteral("IS UNKNOWN")}};
        sql = lhs + QLatin1Char(' ') + keyword.value(f.value);
        break;
    }
    }
    // NOT keeps SQL's three-valued logic: for a NULL column both the equality and its negation are
    // NULL, so neither selects the row.
    return f.negated ? QStringLiteral("NOT (%1)").arg(sql) : sql;
}

// Groups recurse and always carry their own parentheses, so the result can be joined with AND or
// negated without changing its meaning: a or (b and c) becomes (a OR (b AND c)).
QString Planner::condition(const Condition& c, const Source& source, const QString& alias)
{
    if (c.kind == Condition::Kind::Term)
        return term(c.term, source, alias);
    QStringList parts;
    for (const Condition& child : c.children)
        parts << condition(child, source, alias);
    const QString group = QLatin1Char('(') + parts.join(c.kind == Condition::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + QLatin1Char(')');
    return c.negated ? QStringLiteral("NOT ") + group : group;
}

// Gives TRUE for an empty list, so callers can put the result after WHERE or join it with AND
// without a special case.
QString Planner::where(const std::vector<Condition>& conditions, const Source& source, const QString& alias)
{
    QStringList parts;
    for (const Condition& c : conditions)
        parts << condition(c, source, alias);
    return parts.isEmpty() ? QStringLiteral("TRUE") : parts.join(QStringLiteral(" AND "));
}

QString Planner::orderBy(const QList<OrderTerm>& order, const Source& source, const QString& alias)
{
    QStringList terms;
    for (const OrderTerm& t : order) {
        QString s = fieldExpr(t.field, source, alias) + (t.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        // When unset, PostgreSQL's default applies: NULLs come last in ascending order and first
        // in descending order.
        if (t.nullsFirst)
            s += *t.nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
        terms << s;
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

// Each part starts with a space and is empty when unset, so the result can be appended directly to
// a statement.
QString Planner::page(const Level& level)
{
    QString s;
    if (level.limit)
        s += QStringLiteral(" LIMIT %1::bigint").arg(params_.add(QString::number(*level.limit)));
    if (level.offset)
        s += QStringLiteral(" OFFSET %1::bigint").arg(params_.add(QString::number(*level.offset)));
    return s;
}

QString Planner::topWhere(const Source& source)
{
    const Level* top = level(QString());
    return top ? where(top->conditions, source, QStringLiteral("_t0")) : QStringLiteral("TRUE");
}

// On a write, a requested order alone is ignored, while a limit or offset is an error.
QString Planner::topOrderAndPage(const Source& source, bool allowPaging)
{
    const Level* top = level(QString());
    if (!top)
        return QString();
    if (!allowPaging) { // a limited write would need a stable order; refuse rather than touch more rows
        if (top->limit || top->offset)
            throw RestError(400, QStringLiteral("PGRST100"), QStringLiteral("limit and offset are not supported on writes"));
        return QString();
    }
    return orderBy(top->order, source, QStringLiteral("_t0")) + page(*top);
}

// Reports what this planner has recorded so far, including columns used by top filters and by
// embed joins. Walking the source's columns gives table order, which the unordered set cannot.
QStringList Planner::usedColumns(const Source& source) const
{
    QStringList used;
    for (const ColumnInfo& c : source.columns)
        if (baseColumns_.contains(c.name))
            used << c.name;
    return used;
}

QString Planner::readStatement(const Source& source, bool withCount, bool singular, const QString& with)
{
    const Projection p = projectTop(source);
    QStringList conditions{topWhere(source)};
    conditions << p.conditions;
    // This text is used for both the rows and the total. Calling topWhere a second time would bind
    // every filter value again.
    const QString where = conditions.join(QStringLiteral(" AND "));
    const QString joins = p.joins.join(QLatin1Char(' '));
    const QString rows = QStringLiteral("SELECT %1 FROM %2 %3 WHERE %4%5")
                             .arg(p.exprs.join(QStringLiteral(", ")), source.from, joins, where, topOrderAndPage(source));
    // The total ignores paging; the embeds' joins are needed only when !inner filters on them.
    const QString total = withCount ? QStringLiteral("(SELECT count(*) FROM %1 %2 WHERE %3)")
                                          .arg(source.from, p.conditions.isEmpty() ? QString() : joins, where)
                                    : QStringLiteral("NULL::bigint");
    // With no rows the singular body is NULL, and with several it holds just the first. The page
    // column carries the real number of rows, so the caller can tell these cases from exactly one.
    const QString body = singular ? QStringLiteral("(SELECT json_agg(_src.*)->0 FROM _src)::text")
                                  : QStringLiteral("coalesce((SELECT json_agg(_src.*) FROM _src), '[]')::text");
    // Extra common table expressions come before _src so that the source's FROM text can refer to
    // them. Both page and body read _src, so they describe the same rows.
    return QStringLiteral("WITH %1_src AS (%2) SELECT %3 AS total, (SELECT count(*) FROM _src) AS page, %4 AS body")
        .arg(with.isEmpty() ? QString() : with + QStringLiteral(", "), rows, total, body);
}

} // namespace vantorel::devserver::rest
