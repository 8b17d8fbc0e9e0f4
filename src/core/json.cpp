/*
 * Checks the kind of a JSON value before converting it, and compares, writes and parses whole
 * values. The require and opt readers both go through present(), which classifies the field with
 * kindOf() and throws through wrongKind() on a mismatch. Failures raised here are Errors with the
 * code "json". There is no shared state, so calls may come in any order.
 */
#include "core/json.h"

#include "core/error.h"

#include <QJsonParseError>
#include <QMetaType>
#include <QVariant>
#include <cmath>

namespace vantorel::json {

namespace {

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Absent: return "absent";
    case Kind::Null: return "null";
    case Kind::Bool: return "a boolean";
    case Kind::Integer: return "an integer";
    case Kind::Double: return "a number";
    case Kind::String: return "text";
    case Kind::Array: return "an array";
    case Kind::Object: return "an object";
    }
    return "unknown";
}

// Declared noreturn because present() ends with this call and has no value to return after it.
[[noreturn]] void wrongKind(const QString& key, Kind expected, Kind found)
{
    // One arg() call fills the three places in a single pass, so a key that itself contains "%2"
    // is left as it is.
    throw Error(QStringLiteral("JSON field \"%1\" must be %2, found %3")
                    .arg(key, QLatin1String(kindName(expected)), QLatin1String(kindName(found))),
                QStringLiteral("json"));
}

// Reads a present, non-null value of one of the accepted kinds.
QJsonValue present(const QJsonObject& o, const QString& key, Kind expected, bool allowInteger = false)
{
    const Kind k = kindOf(o, key);
    // allowInteger goes with an expected Double: a field holding 3 is classified as Integer, yet
    // must still be readable as a number.
    if (k == expected || (allowInteger && k == Kind::Integer))
        return o.value(key);
    wrongKind(key, expected, k);
}

template <typename T, typename Read>
std::optional<T> optional(const QJsonObject& o, const QString& key, Kind expected, Read read,
                          bool allowInteger = false)
{
    // Absent and null are settled before present() is called, because present() would throw for
    // both.
    const Kind k = kindOf(o, key);
    if (k == Kind::Absent || k == Kind::Null)
        return std::nullopt;
    return read(present(o, key, expected, allowInteger));
}

} // namespace

bool isInteger(const QJsonValue& value)
{
    // QJson has one number type; the variant tells the two apart, being LongLong for 2 and Double
    // for 2.5.
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

Kind kindOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return Kind::Null;
    case QJsonValue::Bool: return Kind::Bool;
    case QJsonValue::Double: return isInteger(value) ? Kind::Integer : Kind::Double;
    case QJsonValue::String: return Kind::String;
    case QJsonValue::Array: return Kind::Array;
    case QJsonValue::Object: return Kind::Object;
    case QJsonValue::Undefined: return Kind::Absent;
    }
    return Kind::Absent;
}

Kind kindOf(const QJsonObject& object, const QString& key)
{
    // A missing key gives Absent, while a key stored with null gives Null; the required readers
    // report the two differently.
    const auto it = object.constFind(key);
    return it == object.constEnd() ? Kind::Absent : kindOf(*it);
}

QString requireString(const QJsonObject& o, const QString& key)
{
    // The kind check has to come first: toString() alone would turn a number or null into an empty
    // string without any error. The same holds for the conversions in the readers below.
    return present(o, key, Kind::String).toString();
}

qint64 requireInt(const QJsonObject& o, const QString& key)
{
    return present(o, key, Kind::Integer).toInteger();
}

double requireNumber(const QJsonObject& o, const QString& key)
{
    return present(o, key, Kind::Double, true).toDouble();
}

bool requireBool(const QJsonObject& o, const QString& key)
{
    return present(o, key, Kind::Bool).toBool();
}

QJsonObject requireObject(const QJsonObject& o, const QString& key)
{
    return present(o, key, Kind::Object).toObject();
}

QJsonArray requireArray(const QJsonObject& o, const QString& key)
{
    return present(o, key, Kind::Array).toArray();
}

std::optional<QString> optString(const QJsonObject& o, const QString& key)
{
    return optional<QString>(o, key, Kind::String, [](const QJsonValue& v) { return v.toString(); });
}

std::optional<qint64> optInt(const QJsonObject& o, const QString& key)
{
    return optional<qint64>(o, key, Kind::Integer, [](const QJsonValue& v) { return v.toInteger(); });
}

std::optional<double> optNumber(const QJsonObject& o, const QString& key)
{
    return optional<double>(o, key, Kind::Double, [](const QJsonValue& v) { return v.toDouble(); }, true);
}

std::optional<bool> optBool(const QJsonObject& o, const QString& key)
{
    return optional<bool>(o, key, Kind::Bool, [](const QJsonValue& v) { return v.toBool(); });
}

std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key)
{
    return optional<QJsonObject>(o, key, Kind::Object, [](const QJsonValue& v) { return v.toObject(); });
}

std::optional<QJsonArray> optArray(const QJsonObject& o, const QString& key)
{
    return optional<QJsonArray>(o, key, Kind::Array, [](const QJsonValue& v) { return v.toArray(); });
}

bool equal(const QJsonValue& a, const QJsonValue& b)
{
    if (a.isDouble() && b.isDouble()) {
        // Two integers are compared as qint64, since a double has 53 bits of precision:
        // 9007199254740992 and 9007199254740993 would compare equal as doubles.
        if (isInteger(a) && isInteger(b))
            return a.toInteger() == b.toInteger();
        return a.toDouble() == b.toDouble();
    }
    // Numbers have been handled above, so from here on both values must share one type, and
    // testing `a` alone is enough to pick the branch.
    if (a.type() != b.type())
        return false;
    if (a.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        // Comparing sizes first also keeps the index within both arrays in the loop below.
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!equal(x.at(i), y.at(i)))
                return false;
        return true;
    }
    if (a.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        // Keys are unique within an object, so with equal sizes, finding each key of x in y proves
        // that the key sets match; no second pass over y is needed.
        if (x.size() != y.size())
            return false;
        for (auto it = x.constBegin(); it != x.constEnd(); ++it) {
            const auto other = y.constFind(it.key());
            if (other == y.constEnd() || !equal(it.value(), other.value()))
                return false;
        }
        return true;
    }
    // What remains is strings, booleans, null and undefined, which hold no nested values to
    // descend into.
    return a == b;
}

QByteArray stableBytes(const QJsonValue& value)
{
    // QJsonObject keeps its keys sorted, so the compact form is already stable.
    // Scalars are wrapped in an array and unwrapped again.
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Undefined has no JSON form, so it gives the same bytes as null.
    if (value.isUndefined())
        return QByteArrayLiteral("null");
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the two brackets: for 5 the wrapped form is "[5]", and taking 3 - 2 = 1 byte from
    // position 1 leaves "5".
    return wrapped.mid(1, wrapped.size() - 2);
}

QString stableText(const QJsonValue& value)
{
    return QString::fromUtf8(stableBytes(value));
}

QJsonValue parse(const QByteArray& text)
{
    // Wrapping lets scalars parse too: QJsonDocument only takes arrays and objects.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    // The size check refuses what the added brackets would otherwise let in: empty text becomes
    // "[]" with no element, and "1,2" becomes an array of two.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw Error(QStringLiteral("Malformed JSON: %1").arg(error.errorString()), QStringLiteral("json"));
    return doc.array().at(0);
}

QJsonObject parseObject(const QByteArray& text)
{
    const QJsonValue value = parse(text);
    // Valid JSON with another root, such as "[1]", passes parse() and is refused here, since
    // toObject() would quietly give an empty object.
    if (!value.isObject())
        throw Error(QStringLiteral("Malformed JSON: expected an object"), QStringLiteral("json"));
    return value.toObject();
}

} // namespace vantorel::json
