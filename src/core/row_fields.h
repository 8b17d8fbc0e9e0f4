#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

// Reads of row columns shared by the records of every feature.
namespace vantorel::fields {

// A required ISO 8601 timestamp (with or without a zone); absent, null, another
// kind or unreadable text throws vantorel::Error.
QDateTime requireTime(const QJsonObject& row, const QString& key);
// Absent or null gives nothing; another kind or unreadable text throws.
std::optional<QDateTime> optTime(const QJsonObject& row, const QString& key);
// Null or absent gives false; another kind throws.
bool flag(const QJsonObject& row, const QString& key);
// A list of ids: null or absent gives an empty list; each element in its text form.
QStringList textList(const QJsonObject& row, const QString& key);

// The generic text form of a JSON value: text as it is, whole numbers without a
// fraction, null as "null", maps as "{key: value, …}" and lists as "[a, b]".
QString textForm(const QJsonValue& value);

// A nullable text for a row: null when absent.
QJsonValue nullable(const std::optional<QString>& text);

} // namespace vantorel::fields
