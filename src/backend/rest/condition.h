#pragma once

#include "backend/rest/filter_value.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace vantorel::backend {

enum class IsValue { Null, NotNull, True, False };

// One filter, or an and/or group of filters, of a REST query. Terms become
// "column=op.value" at the top level and "column.op.value" inside a group;
// the encoding quotes and escapes values for each place.
class Condition {
public:
    static Condition eq(const QString& column, const FilterValue& value);
    static Condition neq(const QString& column, const FilterValue& value);
    static Condition gt(const QString& column, const FilterValue& value);
    static Condition gte(const QString& column, const FilterValue& value);
    static Condition lt(const QString& column, const FilterValue& value);
    static Condition lte(const QString& column, const FilterValue& value);
    static Condition like(const QString& column, const QString& pattern);
    static Condition ilike(const QString& column, const QString& pattern);
    static Condition is(const QString& column, IsValue value);
    static Condition in(const QString& column, const QList<FilterValue>& values);
    // Array column contains every element: cs.{a,b}.
    static Condition contains(const QString& column, const QStringList& elements);
    // json/jsonb column contains the value: cs.{"k":1}.
    static Condition contains(const QString& column, const QJsonValue& json);

    static Condition all(const QList<Condition>& conditions); // and(…)
    static Condition any(const QList<Condition>& conditions); // or(…)

    Condition negated() const; // not.

    bool isGroup() const { return !group_.isEmpty(); }
    const QString& column() const { return column_; }

    // Top level: the key and the value of one query item (before percent-encoding).
    QString topLevelKey() const;   // "name", "or", "not.and"
    QString topLevelValue() const; // "eq.Smith, John", "(a.eq.1,b.gt.2)"
    // Inside a group: "name.eq.\"Smith, John\"", "and(a.eq.1,b.gt.2)".
    QString treeText() const;

private:
    enum class ValueKind { Text, List, Literal }; // Literal: is-keywords, array and JSON literals

    static Condition term(const QString& column, const char* op, ValueKind kind, QString value, QStringList list = {});
    QString operatorText() const;

    QString group_; // "and" / "or" for groups
    QList<Condition> children_;
    bool negated_ = false;
    QString column_;
    QString op_;
    ValueKind kind_ = ValueKind::Text;
    QString value_;
    QStringList list_;
};

} // namespace vantorel::backend
