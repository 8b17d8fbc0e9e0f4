/*
 * Turns the text of a binding's filter into a column, an operator and a value, and later into an
 * SQL comparison. parseChangeFilter splits the text at the first "=" and then at the first ".",
 * and throws Error when a part does not fit. It accepts only operators found in the table that
 * sqlCondition reads again. sqlCondition writes a parameter into the SQL, not the value.
 */
#include "devserver/realtime/change_filter.h"

#include <QHash>

namespace vantorel::devserver {

namespace {

const QHash<QString, QString>& sqlOperators()
{
    static const QHash<QString, QString> ops{{QStringLiteral("eq"), QStringLiteral("=")},  {QStringLiteral("neq"), QStringLiteral("<>")},
                                             {QStringLiteral("lt"), QStringLiteral("<")},  {QStringLiteral("lte"), QStringLiteral("<=")},
                                             {QStringLiteral("gt"), QStringLiteral(">")},  {QStringLiteral("gte"), QStringLiteral(">=")},
                                             {QStringLiteral("in"), QStringLiteral("= ANY")}};
    return ops;
}

QString unquoted(const QString& value)
{
    // A lone quote both starts and ends with a quote; without the length check it would be read as
    // an empty quoted value.
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return value;
    QString out;
    const QString inner = value.mid(1, value.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // The backslash is dropped and the character after it kept as it is. One at the very end
        // has nothing to escape and stays.
        if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size())
            ++i;
        out += inner[i];
    }
    return out;
}

// Elements of an in-list, counted the way the array literal will read them.
qsizetype elementCount(const QString& inner)
{
    if (inner.trimmed().isEmpty())
        return 0;
    qsizetype count = 1;
    bool quoted = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        // The escaped character is skipped, so it neither toggles the quotes nor counts as a
        // comma. For example a,"b,c" counts 2.
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted)
            ++count;
    }
    return count;
}

} // namespace

QString ChangeFilter::sqlCondition(const QString& left, const QString& param) const
{
    const QString sqlOp = sqlOperators().value(op);
    return op == QLatin1String("in") ? QStringLiteral("%1 = ANY (%2)").arg(left, param)
                                     : QStringLiteral("%1 %2 %3").arg(left, sqlOp, param);
}

ChangeFilter parseChangeFilter(const QString& text)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0)
        throw Error(QStringLiteral("expected <column>=<operator>.<value>, got \"%1\"").arg(text), QStringLiteral("filter"));
    ChangeFilter filter;
    filter.column = text.left(equals);
    // Later "=" and "." belong to the value: price=eq.1.5 gives column price, operator eq, value
    // 1.5.
    const QString rest = text.mid(equals + 1);
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        throw Error(QStringLiteral("expected <operator>.<value> after the column, got \"%1\"").arg(rest), QStringLiteral("filter"));
    filter.op = rest.left(dot);
    if (!sqlOperators().contains(filter.op))
        throw Error(QStringLiteral("unsupported operator \"%1\"").arg(filter.op), QStringLiteral("filter"));
    const QString value = rest.mid(dot + 1);
    if (filter.op != QLatin1String("in")) {
        filter.value = unquoted(value);
        return filter;
    }
    if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')))
        throw Error(QStringLiteral("in expects a list in parentheses, got \"%1\"").arg(value), QStringLiteral("filter"));
    const QString inner = value.mid(1, value.size() - 2);
    if (elementCount(inner) > 100)
        throw Error(QStringLiteral("in accepts at most 100 values"), QStringLiteral("filter"));
    // Quotes and escapes inside the list are left for the array literal to interpret: (a,"b,c")
    // becomes {a,"b,c"}.
    filter.value = QLatin1Char('{') + inner + QLatin1Char('}');
    return filter;
}

} // namespace vantorel::devserver
