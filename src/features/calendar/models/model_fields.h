#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// Reads of the timestamp columns of the calendar's rows.
namespace vantorel::calendar::fields {

// A required ISO 8601 timestamp; absent, null or unreadable throws vantorel::Error.
QDateTime requireTime(const QJsonObject& json, const QString& key);
// Absent or null gives nothing; unreadable text throws vantorel::Error.
std::optional<QDateTime> optTime(const QJsonObject& json, const QString& key);

} // namespace vantorel::calendar::fields
