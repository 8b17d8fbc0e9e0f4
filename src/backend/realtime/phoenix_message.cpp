/*
 * Converts realtime frames between PhoenixMessage and compact JSON text. Both directions treat an
 * empty ref or joinRef as "not there", so callers need no separate flag for it.
 */
#include "backend/realtime/phoenix_message.h"

#include "core/error.h"
#include "core/json.h"

#include <QJsonDocument>

namespace vantorel::backend {

QByteArray PhoenixMessage::encode() const
{
    QJsonObject frame{{QStringLiteral("topic"), topic},
                      {QStringLiteral("event"), event},
                      {QStringLiteral("payload"), payload},
                      {QStringLiteral("ref"), ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref)}};
    // Unlike ref, which is written as null when empty, an empty join_ref is left out of the frame
    // altogether.
    if (!joinRef.isEmpty())
        frame.insert(QStringLiteral("join_ref"), joinRef);
    return QJsonDocument(frame).toJson(QJsonDocument::Compact);
}

std::optional<PhoenixMessage> PhoenixMessage::decode(const QByteArray& text)
{
    // Topic and event are required, the other keys have empty defaults. An Error thrown by the
    // helpers becomes nullopt, so a malformed frame doesn't reach the caller as an exception.
    try {
        const QJsonObject frame = json::parseObject(text);
        PhoenixMessage message;
        message.topic = json::requireString(frame, QStringLiteral("topic"));
        message.event = json::requireString(frame, QStringLiteral("event"));
        message.payload = json::optObject(frame, QStringLiteral("payload")).value_or(QJsonObject());
        message.ref = json::optString(frame, QStringLiteral("ref")).value_or(QString());
        message.joinRef = json::optString(frame, QStringLiteral("join_ref")).value_or(QString());
        return message;
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace vantorel::backend
