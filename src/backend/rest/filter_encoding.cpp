/*
 * Writes values in the text forms a REST filter needs and percent-encodes the finished query
 * string. Each form has its own set of characters that force quoting, and they share one helper
 * for the escaping. Grammar quoting comes first and percent-encoding last, in queryFromItems, so
 * text passed to it must not be percent-encoded already.
 */
#include "backend/rest/filter_encoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace vantorel::backend::rest {

namespace {

bool holdsAny(const QString& text, QLatin1String characters)
{
    for (const QChar c : text)
        if (characters.contains(c))
            return true;
    return false;
}

bool holdsSpace(const QString& text)
{
    for (const QChar c : text)
        if (c.isSpace())
            return true;
    return false;
}

QString quoted(QString text)
{
    // Backslashes must be doubled first, or those added before the quotes would be doubled too:
    // a"b becomes "a\"b".
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QByteArray percentEncode(const QString& text) { return QUrl::toPercentEncoding(text); }

QByteArray queryFromItems(const QList<std::pair<QString, QString>>& items)
{
    QByteArray query;
    for (const auto& [key, value] : items) {
        // An item adds at least its = sign, so an empty query means that this is the first one.
        if (!query.isEmpty())
            query += '&';
        query += percentEncode(key) + '=' + percentEncode(value);
    }
    return query;
}

QString listElement(const QString& element)
{
    // White space anywhere forces quotes here, unlike in treeValue: New York is quoted in a list
    // but stays bare in a group.
    if (element.isEmpty() || holdsAny(element, QLatin1String(",()\"\\{}")) || holdsSpace(element))
        return quoted(element);
    return element;
}

QString inList(const QStringList& elements)
{
    QStringList parts;
    for (const QString& e : elements)
        parts << listElement(e);
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString treeValue(const QString& value)
{
    // The empty test comes first because front() and back() need at least one character. The colon
    // counts as special here, so 12:30 is quoted in a group but not in a list.
    if (value.isEmpty() || holdsAny(value, QLatin1String(",()\"\\{}:")) || value.front().isSpace() || value.back().isSpace())
        return quoted(value);
    return value;
}

QString arrayLiteral(const QStringList& elements)
{
    QStringList parts;
    for (const QString& e : elements) {
        // An unquoted NULL in a PostgreSQL array literal is the SQL null, so the word is quoted in
        // any letter case to stay text.
        const bool needsQuotes = e.isEmpty() || holdsAny(e, QLatin1String(",{}\"\\")) || holdsSpace(e) ||
                                 e.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
        parts << (needsQuotes ? quoted(e) : e);
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString compactSelect(const QString& columns)
{
    QString out;
    bool inQuotes = false;
    bool escaped = false;
    for (const QChar c : columns) {
        // A backslash inside quotes protects the next character, so an escaped quote does not end
        // the quoted part. For example, a, "b c" becomes a,"b c".
        if (inQuotes && escaped)
            escaped = false;
        else if (inQuotes && c == QLatin1Char('\\'))
            escaped = true;
        else if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (!inQuotes && c.isSpace())
            continue;
        out += c;
    }
    return out;
}

QString quotedNames(const QStringList& names)
{
    QStringList parts;
    // Names are quoted unconditionally, so a comma inside a name is not read as a separator.
    for (const QString& n : names)
        parts << quoted(n);
    return parts.join(QLatin1Char(','));
}

QString argumentText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // QJsonDocument cannot hold a bare number, so it is written as a one-element array and the
        // brackets are cut off: 1.5 becomes [1.5], then 1.5.
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    case QJsonValue::Array: {
        QStringList elements;
        // Elements are turned into plain text first and quoted by arrayLiteral: ["a","b c"]
        // becomes {a,"b c"}.
        for (const QJsonValue& e : value.toArray())
            elements << argumentText(e);
        return arrayLiteral(elements);
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QString();
    }
}

} // namespace vantorel::backend::rest
