#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace vantorel {

// One operation of a Delta: an insert of text or of an embed, a retain or a
// delete. Lengths are UTF-16 code units; an embed is one position.
// Empty `attributes` means none. In a change, an attribute whose value is
// null removes that attribute when composed.
struct DeltaOp {
    enum class Type { Insert, Retain, Delete };

    Type type = Type::Insert;
    QString text;                     // a text insert
    std::optional<QJsonObject> embed; // an embed insert, e.g. {"image": "https://…"}
    qsizetype count = 0;              // retain or delete length
    QJsonObject attributes;           // inserts and retains only

    static DeltaOp insertText(QString text, QJsonObject attributes = {});
    static DeltaOp insertEmbed(QJsonObject embed, QJsonObject attributes = {});
    static DeltaOp retain(qsizetype count, QJsonObject attributes = {});
    static DeltaOp del(qsizetype count);

    bool isInsert() const { return type == Type::Insert; }
    bool isRetain() const { return type == Type::Retain; }
    bool isDelete() const { return type == Type::Delete; }
    bool isEmbed() const { return isInsert() && embed.has_value(); }
    bool isTextInsert() const { return isInsert() && !embed.has_value(); }

    qsizetype length() const;
    // The embed's key ("noteLink", "image", …) and value; empty unless isEmbed().
    QString embedType() const;
    QJsonValue embedValue() const;

    // Throws vantorel::Error on anything but an object with exactly one of
    // "insert" (text or object), "retain" or "delete" (positive integers) and
    // optional "attributes" (object or null). Other keys are ignored, and so
    // are attributes on a delete.
    static DeltaOp fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    friend bool operator==(const DeltaOp& a, const DeltaOp& b);
};

} // namespace vantorel
