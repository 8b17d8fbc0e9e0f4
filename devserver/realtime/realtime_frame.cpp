/*
 * Converts between a RealtimeFrame and the socket's text in either of two layouts. frameVersionOf
 * picks the layout, and the same version has to be passed to decodeFrame and encodeFrame for a
 * connection. Decoding throws for bad JSON or a wrong outer shape, while a member of the wrong
 * type reads as empty.
 */
#include "devserver/realtime/realtime_frame.h"

#include "core/error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantorel::devserver {

namespace {

// Used for reading and writing alike, so a ref such as 5 becomes null and does not go out as a
// number.
QJsonValue refOf(const QJsonValue& value) { return value.isString() ? value : QJsonValue(QJsonValue::Null); }

} // namespace

std::optional<FrameVersion> frameVersionOf(const QString& vsn)
{
    if (vsn.isEmpty() || vsn == QLatin1String("1.0.0"))
        return FrameVersion::V1;
    if (vsn == QLatin1String("2.0.0"))
        return FrameVersion::V2;
    return std::nullopt;
}

RealtimeFrame decodeFrame(const QString& text, FrameVersion version)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("not JSON: %1").arg(error.errorString()), QStringLiteral("realtime"));
    RealtimeFrame frame;
    if (version == FrameVersion::V1) {
        if (!document.isObject())
            throw Error(QStringLiteral("a frame must be a JSON object"), QStringLiteral("realtime"));
        const QJsonObject o = document.object();
        frame.joinRef = o.value(QStringLiteral("join_ref")).toString();
        frame.ref = refOf(o.value(QStringLiteral("ref")));
        frame.topic = o.value(QStringLiteral("topic")).toString();
        frame.event = o.value(QStringLiteral("event")).toString();
        frame.payload = o.value(QStringLiteral("payload")).toObject();
        return frame;
    }
    const QJsonArray a = document.array();
    // array() is empty for a document that holds no array, so taking it before this check does no
    // harm. Four or six elements are refused too, since members are known only by position.
    if (!document.isArray() || a.size() != 5)
        throw Error(QStringLiteral("a frame must be an array [join_ref, ref, topic, event, payload]"), QStringLiteral("realtime"));
    frame.joinRef = a.at(0).toString();
    frame.ref = refOf(a.at(1));
    frame.topic = a.at(2).toString();
    frame.event = a.at(3).toString();
    frame.payload = a.at(4).toObject();
    return frame;
}

QString encodeFrame(const RealtimeFrame& frame, FrameVersion version)
{
    QJsonDocument document;
    if (version == FrameVersion::V1) {
        // joinRef is not written in this layout, so decoding a V1 frame and encoding it again
        // loses it.
        document.setObject(QJsonObject{{QStringLiteral("topic"), frame.topic},
                                       {QStringLiteral("event"), frame.event},
                                       {QStringLiteral("payload"), frame.payload},
                                       {QStringLiteral("ref"), refOf(frame.ref)}});
    } else {
        // An empty joinRef goes out as null, which decodeFrame reads back as empty.
        const QJsonValue joinRef = frame.joinRef.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(frame.joinRef);
        document.setArray(QJsonArray{joinRef, refOf(frame.ref), frame.topic, frame.event, frame.payload});
    }
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

} // namespace vantorel::devserver
