#pragma once

#include <QUrl>

namespace vantorel::platform {

// Hands an address to the system, which opens it in its default way (the
// browser for web addresses, the mail program for mailto).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether the system took the address; throws vantorel::Error when the request itself fails.
    virtual bool open(const QUrl& url) = 0;
};

// The system's opener (QDesktopServices), unless another was installed.
UrlOpener& systemUrlOpener();
// Installs an opener in place of the system's (tests); nullptr restores the system's.
// The caller keeps it alive while it is installed.
void setSystemUrlOpener(UrlOpener* opener);

} // namespace vantorel::platform
