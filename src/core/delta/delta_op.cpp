#include "core/delta/delta_op.h"

#include "core/error.h"
#include "core/json.h"

namespace vantorel {

namespace {

[[noreturn]] void malformed(const QString& why)
{
    throw Error(QStringLiteral("Invalid Delta operation: ") + why, QStringLiteral("invalid_delta"));
}

qsizetype positiveCount(const QJsonValue& v, const char* key)
{
    if (!json::isInteger(v) || v.toInteger() < 1)
        malformed(QStringLiteral("\"%1\" must be a positive integer").arg(QLatin1String(key)));
    return qsizetype(v.toInteger());
}

} // namespace

DeltaOp DeltaOp::insertText(QString text, QJsonObject attributes)
{
    DeltaOp op;
    op.text = std::move(text);
    op.attributes = std::move(attributes);
    return op;
}

DeltaOp DeltaOp::insertEmbed(QJsonObject embed, QJsonObject attributes)
{
    DeltaOp op;
    op.embed = std::move(embed);
    op.attributes = std::move(attributes);
    return op;
}

DeltaOp DeltaOp::retain(qsizetype count, QJsonObject attributes)
{
    DeltaOp op;
    op.type = Type::Retain;
    op.count = count;
    op.attributes = std::move(attributes);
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
    return isEmbed() && !embed->isEmpty() ? embed->constBegin().key() : QString();
}

QJsonValue DeltaOp::embedValue() const
{
    return isEmbed() && !embed->isEmpty() ? embed->constBegin().value() : QJsonValue();
}

DeltaOp DeltaOp::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        malformed(QStringLiteral("not an object"));
    const QJsonObject o = value.toObject();
    const bool hasInsert = o.contains(QLatin1String("insert"));
    const bool hasRetain = o.contains(QLatin1String("retain"));
    const bool hasDelete = o.contains(QLatin1String("delete"));
    if (int(hasInsert) + int(hasRetain) + int(hasDelete) != 1)
        malformed(QStringLiteral("needs exactly one of \"insert\", \"retain\", \"delete\""));

    QJsonObject attributes;
    if (!hasDelete) {
        const QJsonValue a = o.value(QLatin1String("attributes"));
        if (a.isObject())
            attributes = a.toObject();
        else if (!a.isNull() && !a.isUndefined())
            malformed(QStringLiteral("\"attributes\" must be an object"));
    }

    if (hasRetain)
        return retain(positiveCount(o.value(QLatin1String("retain")), "retain"), std::move(attributes));
    if (hasDelete)
        return del(positiveCount(o.value(QLatin1String("delete")), "delete"));

    const QJsonValue insert = o.value(QLatin1String("insert"));
    if (insert.isString())
        return insertText(insert.toString(), std::move(attributes));
    if (insert.isObject())
        return insertEmbed(insert.toObject(), std::move(attributes));
    malformed(QStringLiteral("\"insert\" must be a text or an embed object"));
}

QJsonObject DeltaOp::toJson() const
{
    QJsonObject o;
    switch (type) {
    case Type::Insert:
        o.insert(QLatin1String("insert"), embed ? QJsonValue(*embed) : QJsonValue(text));
        break;
    case Type::Retain: o.insert(QLatin1String("retain"), qint64(count)); break;
    case Type::Delete: o.insert(QLatin1String("delete"), qint64(count)); break;
    }
    if (!isDelete() && !attributes.isEmpty())
        o.insert(QLatin1String("attributes"), attributes);
    return o;
}

bool operator==(const DeltaOp& a, const DeltaOp& b)
{
    if (a.type != b.type || a.attributes != b.attributes)
        return false;
    if (!a.isInsert())
        return a.count == b.count;
    return a.embed == b.embed && (a.embed || a.text == b.text);
}

} // namespace vantorel
