#pragma once

namespace vantorel::devserver {

// A part of the server (REST, auth, storage, realtime, functions). Its
// constructor registers its routes on the DevServer; the server keeps it alive.
class DevService {
public:
    virtual ~DevService() = default;
};

} // namespace vantorel::devserver
