/*
 * Builds, measures, compares and converts single Delta operations. Parsing runs from fromJson,
 * which looks up the four known members, through fromMembers, which validates them and hands over
 * to one of the factory functions. Those factories do no checking of counts themselves, but they
 * bring empty attributes to null, the form that comparison and output also treat as none. Every
 * rejected input ends in the same kind of Error.
 */
#include "core/delta/delta_op.h"

#include "core/error.h"

namespace vantorel {

namespace {

[[noreturn]] void malformed(const QString& why)
{
    throw Error(QStringLiteral("Invalid Delta operation: ") + why, QStringLiteral("invalid_delta"));
}

qsizetype positiveCount(const OrderedJson& v, const char* key)
{
    // Comparing with the integer form turns away fractions such as 2.5. The 9e15 ceiling lies
    // below 2^53, where a double still holds each integer exactly, so the comparison can be relied
    // on.
    if (!v.isNumber() || v.toDouble() < 1 || v.toDouble() != double(v.toInteger()) || v.toDouble() > 9e15)
        malformed(QStringLiteral("\"%1\" must be a positive integer").arg(QLatin1String(key)));
    return qsizetype(v.toInteger());
}

// Empty attributes are stored as null, so "none" has one form to compare.
OrderedJson noneIfEmpty(OrderedJson attributes)
{
    return attributes.isEmpty() ? OrderedJson() : std::move(attributes);
}

} // namespace

DeltaOp DeltaOp::insertText(QString text, OrderedJson attributes)
{
    DeltaOp op;
    op.text = std::move(text);
    op.attributes = noneIfEmpty(std::move(attributes));
    return op;
}

DeltaOp DeltaOp::insertEmbed(OrderedJson embed, OrderedJson attributes)
{
    DeltaOp op;
    op.embed = std::move(embed);
    op.attributes = noneIfEmpty(std::move(attributes));
    return op;
}

DeltaOp DeltaOp::retain(qsizetype count, OrderedJson attributes)
{
    DeltaOp op;
    op.type = Type::Retain;
    op.count = count;
    op.attributes = noneIfEmpty(std::move(attributes));
    return op;
}

DeltaOp DeltaOp::del(qsizetype count)
{
    DeltaOp op;
    op.type = Type::Delete;
    op.count = count;
    return op;
}

qsizetype DeltaOp::length() const
{
    if (!isInsert())
        return count;
    return embed ? 1 : text.size();
}

QString DeltaOp::embedType() const
{
    // The first member alone names the embed, so member order matters; an embed object without
    // members has an empty type and a null value.
    return isEmbed() && !embed->isEmpty() ? embed->members().front().key : QString();
}

OrderedJson DeltaOp::embedValue() const
{
    return isEmbed() && !embed->isEmpty() ? embed->members().front().value : OrderedJson();
}

DeltaOp DeltaOp::fromJson(const OrderedJson& value)
{
    if (!value.isObject())
        malformed(QStringLiteral("not an object"));
    return fromMembers(value.find(u"insert"), value.find(u"retain"), value.find(u"delete"),
                       value.find(u"attributes"));
}

DeltaOp DeltaOp::fromMembers(const OrderedJson* insert, const OrderedJson* retainCount,
                             const OrderedJson* deleteCount, const OrderedJson* a)
{
    // A member counts as present when its pointer is set, whatever its value, so an op with both
    // "insert" and "retain" fails even if one of them holds null.
    if (int(insert != nullptr) + int(retainCount != nullptr) + int(deleteCount != nullptr) != 1)
        malformed(QStringLiteral("needs exactly one of \"insert\", \"retain\", \"delete\""));

    OrderedJson attributes;
    // Skipped for a delete, so even attributes of the wrong type do not make a delete fail.
    if (!deleteCount) {
        if (a && a->isObject())
            attributes = *a;
        else if (a && !a->isNull())
            malformed(QStringLiteral("\"attributes\" must be an object"));
    }

    if (retainCount)
        return retain(positiveCount(*retainCount, "retain"), std::move(attributes));
    if (deleteCount)
        return del(positiveCount(*deleteCount, "delete"));
    // Neither count was given, so the check above guarantees that `insert` is set here.
    if (insert->isString())
        return insertText(insert->stringRef(), std::move(attributes));
    if (insert->isObject())
        return insertEmbed(*insert, std::move(attributes));
    malformed(QStringLiteral("\"insert\" must be a text or an embed object"));
}

OrderedJson DeltaOp::toOrderedJson() const
{
    OrderedJson::Object o;
    o.reserve(2);
    switch (type) {
    case Type::Insert: o.push_back({QStringLiteral("insert"), embed ? *embed : OrderedJson(text)}); break;
    case Type::Retain: o.push_back({QStringLiteral("retain"), OrderedJson(qint64(count))}); break;
    case Type::Delete: o.push_back({QStringLiteral("delete"), OrderedJson(qint64(count))}); break;
    }
    if (!isDelete() && !attributes.isEmpty())
        o.push_back({QStringLiteral("attributes"), attributes});
    return OrderedJson(std::move(o));
}

bool operator==(const DeltaOp& a, const DeltaOp& b)
{
    // Null and an empty object both mean no attributes, so they compare equal even when the field
    // was set without a factory.
    if (a.type != b.type || !(a.attributes.isEmpty() ? b.attributes.isEmpty() : a.attributes == b.attributes))
        return false;
    if (!a.isInsert())
        return a.count == b.count;
    // Once both embeds are equal and set, `text` plays no part; it decides only between two text
    // inserts.
    return a.embed == b.embed && (a.embed || a.text == b.text);
}

} // namespace vantorel
