/*
 * Reads typed columns from a JSON row and turns JSON values into plain text. The readers take an
 * optional from the json helpers and then decide what absence means: requireTime() throws, flag()
 * gives false and textList() gives an empty list. textForm() calls itself for nested lists and
 * maps, and textList() uses it for each element.
 */
#include "core/row_fields.h"

#include "core/error.h"
#include "core/json.h"
#include "core/time.h"

#include <QJsonArray>
#include <QLocale>

namespace vantorel::fields {

QDateTime requireTime(const QJsonObject& row, const QString& key)
{
    const std::optional<QDateTime> time = optTime(row, key);
    if (!time)
        throw Error(QStringLiteral("Missing timestamp \"%1\"").arg(key), QStringLiteral("type"));
    return *time;
}

std::optional<QDateTime> optTime(const QJsonObject& row, const QString& key)
{
    const std::optional<QString> text = json::optString(row, key);
    if (!text)
        return std::nullopt;
    const std::optional<QDateTime> time = timeutil::parseIso(*text);
    if (!time)
        throw Error(QStringLiteral("\"%1\" is not a timestamp: %2").arg(key, *text), QStringLiteral("type"));
    return time;
}

bool flag(const QJsonObject& row, const QString& key) { return json::optBool(row, key).value_or(false); }

QStringList textList(const QJsonObject& row, const QString& key)
{
    QStringList out;
    const std::optional<QJsonArray> list = json::optArray(row, key);
    if (!list)
        return out;
    out.reserve(list->size());
    // A null element is not skipped but becomes the text "null", so the result has as many entries
    // as the column.
    for (const QJsonValue& element : *list)
        out.append(textForm(element));
    return out;
}

QString textForm(const QJsonValue& value)
{
    switch (json::kindOf(value)) {
    case json::Kind::Absent:
    case json::Kind::Null: return QStringLiteral("null");
    case json::Kind::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case json::Kind::Integer: return QString::number(qint64(value.toDouble()));
    // The fewest digits that read back as the same double, so 0.1 gives "0.1".
    case json::Kind::Double: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    // Nested text gets no quotes or escapes, so the result cannot be parsed back: ["a, b"] and
    // ["a", "b"] both give "[a, b]".
    case json::Kind::String: return value.toString();
    case json::Kind::Array: {
        QString out = QStringLiteral("[");
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += QStringLiteral(", ");
            out += textForm(list.at(i));
        }
        return out + QLatin1Char(']');
    }
    case json::Kind::Object: {
        QString out = QStringLiteral("{");
        const QJsonObject map = value.toObject();
        bool first = true;
        // QJsonObject iterates in key order, so {"b": 1, "a": 2} gives "{a: 2, b: 1}".
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += it.key() + QStringLiteral(": ") + textForm(it.value());
        }
        return out + QLatin1Char('}');
    }
    }
    return {};
}

// An empty but present text stays a string; only nullopt becomes JSON null.
QJsonValue nullable(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null); }

} // namespace vantorel::fields
