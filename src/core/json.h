#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// Strict reads over QJson. A key can be absent, null, or hold a value of one
// kind. A number with an integral value is an integer (QJson keeps no trace of
// "1" versus "1.0", and PostgreSQL writes a whole double without a fraction);
// requireInt refuses 2.5 and "2". A present value of the wrong kind throws
// vantorel::Error naming the key.
namespace vantorel::json {

enum class Kind { Absent, Null, Bool, Integer, Double, String, Array, Object };

Kind kindOf(const QJsonValue& value);
Kind kindOf(const QJsonObject& object, const QString& key);
bool isInteger(const QJsonValue& value);

// Required: absent, null or another kind throws.
QString requireString(const QJsonObject& o, const QString& key);
qint64 requireInt(const QJsonObject& o, const QString& key);
double requireNumber(const QJsonObject& o, const QString& key); // integer or double
bool requireBool(const QJsonObject& o, const QString& key);
QJsonObject requireObject(const QJsonObject& o, const QString& key);
QJsonArray requireArray(const QJsonObject& o, const QString& key);

// Optional: absent or null gives nullopt; another kind throws.
std::optional<QString> optString(const QJsonObject& o, const QString& key);
std::optional<qint64> optInt(const QJsonObject& o, const QString& key);
std::optional<double> optNumber(const QJsonObject& o, const QString& key);
std::optional<bool> optBool(const QJsonObject& o, const QString& key);
std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key);
std::optional<QJsonArray> optArray(const QJsonObject& o, const QString& key);

// Structural equality: key order never matters, 1 equals 1.0.
bool equal(const QJsonValue& a, const QJsonValue& b);

// Compact text with keys in sorted order: the same value always gives the same text.
QString stableText(const QJsonValue& value);
QByteArray stableBytes(const QJsonValue& value);

// Parses a JSON document; malformed text throws.
QJsonValue parse(const QByteArray& text);
QJsonObject parseObject(const QByteArray& text);

} // namespace vantorel::json
