#pragma once

#include "core/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace vantorel {

// One operation of a Delta: an insert of text or of an embed, a retain or a
// delete. Lengths are UTF-16 code units; an embed is one position.
// Empty `attributes` means none. In a change, an attribute whose value is
// null removes that attribute when composed. Attributes and embeds keep
// their member order and number forms (the first attribute of an op is read
// first by some readers, and stored widths are written 350.0).
struct DeltaOp {
    enum class Type { Insert, Retain, Delete };

    Type type = Type::Insert;
    QString text;                     // a text insert
    std::optional<OrderedJson> embed; // an embed insert, e.g. {"image": "https://…"}
    qsizetype count = 0;              // retain or delete length
    OrderedJson attributes;           // an object, or null for none; inserts and retains only

    static DeltaOp insertText(QString text, OrderedJson attributes = {});
    static DeltaOp insertEmbed(OrderedJson embed, OrderedJson attributes = {});
    static DeltaOp retain(qsizetype count, OrderedJson attributes = {});
    static DeltaOp del(qsizetype count);

    bool isInsert() const { return type == Type::Insert; }
    bool isRetain() const { return type == Type::Retain; }
    bool isDelete() const { return type == Type::Delete; }
    bool isEmbed() const { return isInsert() && embed.has_value(); }
    bool isTextInsert() const { return isInsert() && !embed.has_value(); }

    qsizetype length() const;
    // The embed's key ("noteLink", "image", …) and value; empty unless isEmbed().
    QString embedType() const;
    OrderedJson embedValue() const;
    bool hasAttributes() const { return !attributes.isEmpty(); }

    // Throws vantorel::Error on anything but an object with exactly one of
    // "insert" (text or object), "retain" or "delete" (positive integers) and
    // optional "attributes" (object or null). Other keys are ignored, and so
    // are attributes on a delete.
    static DeltaOp fromJson(const OrderedJson& value);
    // The same from the members of the op object (null where absent).
    static DeltaOp fromMembers(const OrderedJson* insert, const OrderedJson* retain, const OrderedJson* del,
                               const OrderedJson* attributes);
    static DeltaOp fromJson(const QJsonValue& value) { return fromJson(OrderedJson::fromQJson(value)); }
    OrderedJson toOrderedJson() const;
    QJsonObject toJson() const { return toOrderedJson().toQJsonObject(); } // lossy: see OrderedJson

    friend bool operator==(const DeltaOp& a, const DeltaOp& b);
};

} // namespace vantorel
