/*
 * Resolves the current opener on each call of systemUrlOpener(), so a reference taken earlier does
 * not follow a later install. The QDesktopServices opener is the fallback when none is installed.
 */
#include "platform/url_launcher/url_opener.h"

#include <QDesktopServices>

namespace vantorel::platform {

namespace {

class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

UrlOpener*& installed()
{
    static UrlOpener* opener = nullptr;
    return opener;
}

} // namespace

UrlOpener& systemUrlOpener()
{
    static DesktopUrlOpener desktop;
    UrlOpener* opener = installed();
    return opener ? *opener : desktop;
}

void setSystemUrlOpener(UrlOpener* opener) { installed() = opener; }

} // namespace vantorel::platform
