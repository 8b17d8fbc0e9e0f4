// The realtime socket's reading of a client frame, down to the bindings and
// filters of a join: reading either succeeds or throws Error.
#include "devserver/realtime/change_filter.h"
#include "devserver/realtime/client_frame.h"
#include "devserver/realtime/joined_channel.h"

#include <QJsonArray>

using namespace vantorel;
using namespace vantorel::devserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClientFrame frame;
    try {
        frame = readClientFrame(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Error&) {
        return 0;
    }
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
