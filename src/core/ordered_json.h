#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <utility>
#include <vector>

namespace vantorel::json {

// A JSON value whose objects keep their members in the order they were added,
// for wire formats that fix that order (QJsonObject sorts its keys). Leaves are
// QJsonValues; objects and arrays nest.
class OrderedJson {
public:
    using Member = std::pair<QString, OrderedJson>;

    OrderedJson() = default; // null
    OrderedJson(const QJsonValue& leaf);
    OrderedJson(const QString& text) : OrderedJson(QJsonValue(text)) {}
    OrderedJson(const char* text) : OrderedJson(QJsonValue(QString::fromUtf8(text))) {}
    OrderedJson(bool value) : OrderedJson(QJsonValue(value)) {}
    OrderedJson(double value) : OrderedJson(QJsonValue(value)) {}
    OrderedJson(int value) : OrderedJson(QJsonValue(value)) {}

    static OrderedJson object(std::vector<Member> members = {});
    static OrderedJson array(std::vector<OrderedJson> items = {});

    // An object's member: replaced where it stands, else added at the end.
    OrderedJson& insert(const QString& key, OrderedJson value);
    // An array's next element.
    OrderedJson& append(OrderedJson value);

    // Compact text, members in their order.
    QByteArray toJson() const;
    // The same value as QJson (object keys then sorted).
    QJsonValue toJsonValue() const;

private:
    enum class Kind { Leaf, Object, Array };
    Kind kind_ = Kind::Leaf;
    QJsonValue leaf_ = QJsonValue(QJsonValue::Null);
    std::vector<Member> members_;
    std::vector<OrderedJson> items_;
};

} // namespace vantorel::json
