// The HTTP intake's framing of a connection's bytes, fed in pieces whose sizes
// come from the input itself: a refusal or nothing, and the same refusal after it.
#include "platform/http/request_framer.h"

#include <cstring>

using namespace vantorel::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    RequestLimits limits;
    limits.maxRequestLine = 256;
    limits.maxHeaderBytes = 512;
    limits.maxHeaderCount = 8;
    limits.maxBody = [](QByteArrayView method, QByteArrayView) -> qint64 { return method == "PUT" ? 1 << 20 : 1024; };
    RequestFramer framer(limits);
    const size_t piece = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    bool refused = false;
    while (left > 0) {
        const size_t n = std::min(piece, left);
        const auto refusal = framer.feed(QByteArrayView(bytes, qsizetype(n)));
        if (refused && !refusal)
            __builtin_trap(); // a refusal is final
        refused = refusal.has_value();
        bytes += n;
        left -= n;
    }
    return 0;
}
