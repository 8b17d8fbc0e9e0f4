#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <memory>
#include <variant>
#include <vector>

namespace vantorel {

// A JSON value that keeps what QJson loses: the order of an object's members
// and the form a number was written in (350 and 350.0 stay apart, 1e3 stays
// 1e3). Reading and writing the same compact text gives it back byte for
// byte. Arrays and objects are shared on copy and copied on first change.
//
// operator== is exact (order and number form count); equivalent() is the
// structural comparison stored data needs (PostgreSQL's jsonb reorders keys
// and drops a number's form).
class OrderedJson {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    struct Member;
    using Array = std::vector<OrderedJson>;
    using Object = std::vector<Member>;

    OrderedJson() = default;
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool value);
    OrderedJson(int value);
    OrderedJson(qint64 value);
    OrderedJson(double value); // a whole value is written with ".0"
    OrderedJson(QString value);
    OrderedJson(const char* utf8) : OrderedJson(QString::fromUtf8(utf8)) {}
    OrderedJson(Array values);
    OrderedJson(Object members);
    // Builders for request bodies: a repeated key keeps its first place.
    static OrderedJson object(Object members = {});
    static OrderedJson array(Array elements = {}) { return OrderedJson(std::move(elements)); }
    // A number exactly as written in JSON text ("350.0", "-1e3"); no check.
    static OrderedJson numberFromText(QByteArray literal);
    static OrderedJson emptyObject();

    // The QJson forms, for the backend and models. Lossy both ways: QJson
    // sorts keys and writes a whole double without a fraction.
    OrderedJson(const QJsonObject& object);
    OrderedJson(const QJsonValue& value) : OrderedJson(fromQJson(value)) {}
    static OrderedJson fromQJson(const QJsonValue& value);
    QJsonValue toQJson() const;
    QJsonValue toJsonValue() const { return toQJson(); }
    QJsonObject toQJsonObject() const; // empty unless an object

    // Strict RFC 8259 reader over UTF-8 (one value, white space around it,
    // nesting at most 512 deep); a duplicate key keeps its first place and
    // takes the last value. Throws vantorel::Error with the byte offset.
    static OrderedJson fromJsonText(QByteArrayView utf8);
    static OrderedJson fromJsonText(const QByteArray& utf8) { return fromJsonText(QByteArrayView(utf8)); }
    static OrderedJson fromJsonText(const QString& text);
    // Reads a list of objects member by member without building the
    // objects (long Delta texts): member() for each member in order, end()
    // after each object; an element that is not an object goes to
    // notAnObject(), which throws. The same strictness as fromJsonText.
    class ObjectListReader {
    public:
        virtual ~ObjectListReader() = default;
        virtual void member(QString&& key, OrderedJson&& value) = 0;
        virtual void end() = 0;
        [[noreturn]] virtual void notAnObject(std::size_t index) = 0;
    };
    static void readObjectList(QByteArrayView utf8, ObjectListReader& reader);

    // Compact text: no white space; strings escape only '"', '\\', control
    // characters and unpaired surrogates.
    QByteArray toJsonText() const;
    QByteArray toJson() const { return toJsonText(); }
    void writeJsonText(QByteArray& out) const;

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isString() const { return type_ == Type::String; }
    bool isArray() const { return type_ == Type::Array; }
    bool isObject() const { return type_ == Type::Object; }
    // A number written without fraction or exponent.
    bool isInteger() const;

    bool toBool(bool fallback = false) const { return isBool() ? bool_ : fallback; }
    double toDouble(double fallback = 0) const { return isNumber() ? number_ : fallback; }
    qint64 toInteger(qint64 fallback = 0) const;
    QString toString(const QString& fallback = {}) const { return isString() ? stringRef() : fallback; }
    const QString& stringRef() const;      // empty unless a string
    const QByteArray& numberText() const; // a number as written; empty unless a number

    // Arrays and objects: count of elements or members (0 for the others).
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const Array& elements() const;
    const Object& members() const;

    // Objects: lookup by key (null when absent or not an object).
    const OrderedJson* find(QStringView key) const;
    bool contains(QStringView key) const { return find(key) != nullptr; }
    OrderedJson value(QStringView key) const;
    // A present key keeps its place; a new one goes last. Turns a non-object into an object.
    OrderedJson& insert(const QString& key, OrderedJson value);
    bool remove(QStringView key);
    OrderedJson& append(OrderedJson value); // arrays; turns a non-array into an array

    friend bool operator==(const OrderedJson& a, const OrderedJson& b);
    // Member order ignored; numbers compared by value (350 == 350.0 == 3.5e2).
    static bool equivalent(const OrderedJson& a, const OrderedJson& b);

private:
    Array& mutableArray();
    Object& mutableObject();
    const std::shared_ptr<Array>& arrayData() const { return *std::get_if<std::shared_ptr<Array>>(&data_); }
    const std::shared_ptr<Object>& objectData() const { return *std::get_if<std::shared_ptr<Object>>(&data_); }

    Type type_ = Type::Null;
    bool bool_ = false;
    double number_ = 0;
    // A string, a number as written, or an array or object shared until
    // changed: one of them at a time keeps values (and Delta operations) small.
    std::variant<std::monostate, QString, QByteArray, std::shared_ptr<Array>, std::shared_ptr<Object>> data_;
};

struct OrderedJson::Member {
    QString key;
    OrderedJson value;
};

namespace json {
using OrderedJson = vantorel::OrderedJson;
} // namespace json

} // namespace vantorel

Q_DECLARE_METATYPE(vantorel::OrderedJson)
