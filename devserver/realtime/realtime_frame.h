#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace vantorel::devserver {

// The socket's serializer, chosen by the "vsn" query item of the connection:
// 1.0.0 (the default) frames are objects {"topic","event","payload","ref",
// "join_ref"} (the server's own carry no join_ref); 2.0.0 frames are arrays
// [join_ref, ref, topic, event, payload] both ways.
enum class FrameVersion { V1, V2 };

// nullopt for a version this server does not speak.
std::optional<FrameVersion> frameVersionOf(const QString& vsn);

struct RealtimeFrame {
    QString joinRef; // empty: none
    QJsonValue ref = QJsonValue::Null; // a string, or null
    QString topic;
    QString event;
    QJsonObject payload;
};

// Throws vantorel::Error for text that is no frame of the version.
RealtimeFrame decodeFrame(const QString& text, FrameVersion version);
QString encodeFrame(const RealtimeFrame& frame, FrameVersion version);

} // namespace vantorel::devserver
