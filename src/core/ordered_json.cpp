#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantorel::json {

namespace {

QByteArray leafText(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: written inside an array, brackets cut off (QJson escapes texts and numbers).
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
}

} // namespace

OrderedJson::OrderedJson(const QJsonValue& leaf) : leaf_(leaf.isUndefined() ? QJsonValue(QJsonValue::Null) : leaf) {}

OrderedJson OrderedJson::object(std::vector<Member> members)
{
    OrderedJson o;
    o.kind_ = Kind::Object;
    for (auto& [key, value] : members)
        o.insert(key, std::move(value));
    return o;
}

OrderedJson OrderedJson::array(std::vector<OrderedJson> items)
{
    OrderedJson a;
    a.kind_ = Kind::Array;
    a.items_ = std::move(items);
    return a;
}

OrderedJson& OrderedJson::insert(const QString& key, OrderedJson value)
{
    for (auto& member : members_) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    members_.emplace_back(key, std::move(value));
    return *this;
}

OrderedJson& OrderedJson::append(OrderedJson value)
{
    items_.push_back(std::move(value));
    return *this;
}

QByteArray OrderedJson::toJson() const
{
    switch (kind_) {
    case Kind::Leaf: return leafText(leaf_);
    case Kind::Object: {
        QByteArray out = "{";
        for (size_t i = 0; i < members_.size(); ++i) {
            if (i > 0)
                out += ',';
            out += leafText(QJsonValue(members_[i].first)) + ':' + members_[i].second.toJson();
        }
        return out + '}';
    }
    case Kind::Array: {
        QByteArray out = "[";
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i > 0)
                out += ',';
            out += items_[i].toJson();
        }
        return out + ']';
    }
    }
    return {};
}

QJsonValue OrderedJson::toJsonValue() const
{
    switch (kind_) {
    case Kind::Leaf: return leaf_;
    case Kind::Object: {
        QJsonObject o;
        for (const auto& [key, value] : members_)
            o.insert(key, value.toJsonValue());
        return o;
    }
    case Kind::Array: {
        QJsonArray a;
        for (const OrderedJson& item : items_)
            a.append(item.toJsonValue());
        return a;
    }
    }
    return {};
}

} // namespace vantorel::json
