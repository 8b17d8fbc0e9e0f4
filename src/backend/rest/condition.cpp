/*
 * Builds filters and turns them into the text of a REST query. The factories store unescaped parts
 * plus a ValueKind, and escaping waits until output because the same term is written differently
 * at the top level and inside a group. A group has a non-empty group_ and holds its children by
 * value; topLevelValue and treeText call each other to write nested groups.
 */
#include "backend/rest/condition.h"

#include "backend/rest/filter_encoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantorel::backend {

Condition Condition::term(const QString& column, const char* op, ValueKind kind, QString value, QStringList list)
{
    Condition c;
    c.column_ = column;
    c.op_ = QString::fromLatin1(op);
    c.kind_ = kind;
    c.value_ = std::move(value);
    c.list_ = std::move(list);
    return c;
}

Condition Condition::eq(const QString& column, const FilterValue& v) { return term(column, "eq", ValueKind::Text, v.text()); }
Condition Condition::neq(const QString& column, const FilterValue& v) { return term(column, "neq", ValueKind::Text, v.text()); }
Condition Condition::gt(const QString& column, const FilterValue& v) { return term(column, "gt", ValueKind::Text, v.text()); }
Condition Condition::gte(const QString& column, const FilterValue& v) { return term(column, "gte", ValueKind::Text, v.text()); }
Condition Condition::lt(const QString& column, const FilterValue& v) { return term(column, "lt", ValueKind::Text, v.text()); }
Condition Condition::lte(const QString& column, const FilterValue& v) { return term(column, "lte", ValueKind::Text, v.text()); }
Condition Condition::like(const QString& column, const QString& pattern) { return term(column, "like", ValueKind::Text, pattern); }
Condition Condition::ilike(const QString& column, const QString& pattern) { return term(column, "ilike", ValueKind::Text, pattern); }

Condition Condition::is(const QString& column, IsValue value)
{
    const char* keyword = value == IsValue::Null ? "null" : value == IsValue::NotNull ? "not_null" : value == IsValue::True ? "true" : "false";
    // Literal keeps the keyword unquoted inside a group as well.
    return term(column, "is", ValueKind::Literal, QString::fromLatin1(keyword));
}

Condition Condition::in(const QString& column, const QList<FilterValue>& values)
{
    QStringList list;
    for (const FilterValue& v : values)
        list << v.text();
    // The elements stay separate until output, where inList quotes them one by one; no values give
    // in.().
    return term(column, "in", ValueKind::List, QString(), list);
}

Condition Condition::contains(const QString& column, const QStringList& elements)
{
    // The array literal already carries its own quoting, so Literal stops a group from quoting it
    // again: tags.cs.{a,b}.
    return term(column, "cs", ValueKind::Literal, rest::arrayLiteral(elements));
}

Condition Condition::contains(const QString& column, const QJsonValue& json)
{
    // QJsonDocument holds only an object or an array, so a scalar is wrapped in an array and the
    // brackets are cut off: 5 becomes [5], then 5.
    const QByteArray text = json.isObject() ? QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact)
                          : json.isArray()  ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    // As Text the JSON is written bare at the top level but quoted inside a group, where its
    // commas and braces would clash with the group's syntax: {"k":1} becomes "{\"k\":1}".
    return term(column, "cs", ValueKind::Text, QString::fromUtf8(text));
}

Condition Condition::all(const QList<Condition>& conditions)
{
    Condition c;
    c.group_ = QStringLiteral("and");
    c.children_ = conditions;
    return c;
}

Condition Condition::any(const QList<Condition>& conditions)
{
    Condition c;
    c.group_ = QStringLiteral("or");
    c.children_ = conditions;
    return c;
}

Condition Condition::negated() const
{
    Condition c = *this;
    // Toggles the flag on a copy, so negating twice gives the original condition back.
    c.negated_ = !negated_;
    return c;
}

QString Condition::operatorText() const { return (negated_ ? QStringLiteral("not.") : QString()) + op_; }

QString Condition::topLevelKey() const
{
    if (!isGroup())
        return column_;
    // A negated group carries not. in its key, as in not.or=(…), while a negated term carries it
    // in its value, as in name=not.eq.5.
    return (negated_ ? QStringLiteral("not.") : QString()) + group_;
}

QString Condition::topLevelValue() const
{
    if (isGroup()) {
        QStringList parts;
        for (const Condition& c : children_)
            parts << c.treeText();
        return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // At the top level the value runs to the end of the parameter and is taken literally.
    const QString value = kind_ == ValueKind::List ? rest::inList(list_) : value_;
    // An in-list of a and b,c gives in.(a,"b,c"); a negated eq of 5 gives not.eq.5.
    return operatorText() + QLatin1Char('.') + value;
}

QString Condition::treeText() const
{
    // topLevelValue leaves a group's negation out, so the prefix appears once:
    // not.and(a.eq.1,b.gt.2).
    if (isGroup())
        return (negated_ ? QStringLiteral("not.") : QString()) + group_ + topLevelValue();
    QString value;
    switch (kind_) {
    // The elements are already quoted singly; quoting the whole would turn the list into one
    // string.
    case ValueKind::List: value = rest::inList(list_); break;
    case ValueKind::Literal: value = value_; break;
    case ValueKind::Text: value = rest::treeValue(value_); break;
    }
    return column_ + QLatin1Char('.') + operatorText() + QLatin1Char('.') + value;
}

} // namespace vantorel::backend
