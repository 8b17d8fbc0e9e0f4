/*
 * Reads one JSON object into a ClientFrame, member by member, with missing members left empty.
 */
#include "devserver/realtime/client_frame.h"

#include "core/json.h"

namespace vantorel::devserver {

ClientFrame readClientFrame(const QByteArray& text)
{
    const QJsonObject object = json::parseObject(text);
    ClientFrame frame;
    frame.topic = object.value(QStringLiteral("topic")).toString();
    frame.event = object.value(QStringLiteral("event")).toString();
    frame.payload = object.value(QStringLiteral("payload")).toObject();
    // Without this check a numeric ref would be kept as a number instead of the default null.
    if (object.value(QStringLiteral("ref")).isString())
        frame.ref = object.value(QStringLiteral("ref"));
    frame.joinRef = object.value(QStringLiteral("join_ref")).toString();
    return frame;
}

} // namespace vantorel::devserver
