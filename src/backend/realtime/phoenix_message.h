#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::backend {

// One frame of the realtime socket in its v1 JSON form:
// {"topic","event","payload","ref","join_ref"}. An empty ref or joinRef is
// null on the wire (the server never sends join_ref).
struct PhoenixMessage {
    QString topic;
    QString event;
    QJsonObject payload;
    QString ref;
    QString joinRef;

    QByteArray encode() const;
    // nullopt for a frame that is not such an object.
    static std::optional<PhoenixMessage> decode(const QByteArray& text);
};

} // namespace vantorel::backend
