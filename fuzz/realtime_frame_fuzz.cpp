// The realtime socket's reading of a client frame (the first byte picks the
// 1.0.0 object or the 2.0.0 array form), down to the bindings and filters of a
// join: reading either succeeds or throws Error.
#include "devserver/realtime/change_filter.h"
#include "devserver/realtime/joined_channel.h"
#include "devserver/realtime/realtime_frame.h"

#include <QJsonArray>

using namespace vantorel;
using namespace vantorel::devserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const FrameVersion version = data[0] & 1 ? FrameVersion::V2 : FrameVersion::V1;
    RealtimeFrame frame;
    try {
        frame = decodeFrame(QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), version);
    } catch (const Error&) {
        return 0;
    }
    encodeFrame(frame, version);
    const QJsonArray bindings = frame.payload.value(QStringLiteral("config")).toObject().value(QStringLiteral("postgres_changes")).toArray();
    for (const QJsonValue& entry : bindings) {
        bindingId(entry.toObject());
        const QJsonValue filter = entry.toObject().value(QStringLiteral("filter"));
        if (!filter.isString())
            continue;
        try {
            const ChangeFilter parsed = parseChangeFilter(filter.toString());
            parsed.sqlCondition(QStringLiteral("r.\"c\""), QStringLiteral("$2"));
        } catch (const Error&) {
        }
    }
    return 0;
}
