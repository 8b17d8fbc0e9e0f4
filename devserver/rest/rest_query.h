#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// The REST query string parsed into plain values. Names are not checked here:
// the planner checks every one against the schema before any SQL is built.
namespace vantorel::devserver::rest {

// One step of a JSON path: ->key, ->>key, ->0, ->>0.
struct JsonStep {
    bool asText = false;      // ->> rather than ->
    QString key;              // when not an index
    std::optional<int> index; // ->0
};

// A column, optionally followed by a JSON path.
struct Field {
    QString column;
    QList<JsonStep> path;

    // The key a selected field has in the result: the last named step, else the column.
    QString outputKey() const;
};

enum class Op { Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, Match, Imatch, Is, IsDistinct, In, Cs, Cd, Ov };

struct Filter {
    Field field;
    Op op = Op::Eq;
    bool negated = false;
    QString value;     // the operand (for `is`: null, not_null, true, false, unknown)
    QStringList list;  // the elements of `in`
};

// A filter or an and/or group of them (a logic tree).
struct Condition {
    enum class Kind { Term, And, Or };
    Kind kind = Kind::Term;
    bool negated = false; // groups only; a term carries its own
    Filter term;
    std::vector<Condition> children;
};

struct OrderTerm {
    Field field;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

struct SelectItem {
    enum class Kind { Star, Column, Embed, Count };
    Kind kind = Kind::Column;
    QString alias;
    Field field;   // Column
    QString cast;  // Column: a type name
    QString relation;              // Embed: the embedded table
    QStringList hints;             // Embed: a foreign key or column name
    bool inner = false;            // Embed: !inner
    std::vector<SelectItem> children; // Embed: what it selects; empty for "rel()"
    bool emptyEmbed = false;       // Embed: "rel()" joins for filtering only

    // The name by which filters reach an embed: its alias, else the relation.
    QString embedName() const { return alias.isEmpty() ? relation : alias; }
};

// Filters, order and paging of the top level ("") or of one embed ("profiles", "a.b").
struct Level {
    std::vector<Condition> conditions; // ANDed
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

struct Query {
    std::vector<SelectItem> select; // `*` when the parameter is absent
    QMap<QString, Level> levels;
    std::optional<QStringList> columns; // columns=
    QStringList onConflict;             // on_conflict=
};

using QueryItems = QList<std::pair<QString, QString>>;

// Parses the decoded query items. Throws RestError (400 PGRST100) on bad grammar.
Query parseQuery(const QueryItems& items);

// Parts of the grammar, exposed for tests and for the RPC arguments.
std::vector<SelectItem> parseSelect(const QString& text);
Condition parseFilterValue(const Field& field, const QString& value); // "not.eq.5"
std::vector<Condition> parseLogicTree(const QString& text);          // "(a.eq.1,and(b.gt.2))"
QList<OrderTerm> parseOrder(const QString& text);
QStringList parseColumnList(const QString& text);                    // "a","b" or a,b

} // namespace vantorel::devserver::rest
