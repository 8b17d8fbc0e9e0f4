// tablerun's request reader: a byte stream split into lines (read in pieces of
// sizes the input chooses), each line read as a request without running it.
// Every line that is not a request must get exactly one reply.
#include "channel.h"
#include "server.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

tablerun::Server* server()
{
    static tablerun::Server* instance = [] {
        Py_InitializeEx(0);
        // The reader needs none of the data libraries that start() preloads for snippets:
        // empty stand-ins keep their native extensions out of this sanitised process.
        if (PyRun_SimpleString("import sys, types\n"
                               "for name in ('numpy', 'pandas', 'openpyxl'):\n"
                               "    sys.modules[name] = types.ModuleType(name)\n") != 0)
            std::abort();
        auto* s = new tablerun::Server;
        if (!s->start()) {
            PyErr_Print();
            std::abort();
        }
        return s;
    }();
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    tablerun::Server* s = server();
    const size_t piece = 1 + data[0] % 32;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    tablerun::LineReader reader([&](char* buffer, std::size_t room) -> long {
        const size_t n = std::min({piece, left, room});
        std::memcpy(buffer, bytes, n);
        bytes += n;
        left -= n;
        return long(n);
    });
    std::string line;
    while (reader.next(line)) {
        int replies = 0;
        tablerun::Server::Request request;
        const bool read = s->readRequest(line, request, [&](std::string_view) {
            ++replies;
            return 0;
        });
        if (read ? (replies != 0 || !request.id || !request.code) : replies != 1)
            std::abort();
        if (PyErr_Occurred())
            std::abort(); // a reader must leave no error behind
    }
    return 0;
}
