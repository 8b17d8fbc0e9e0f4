/*
 * Holds one process-wide slot for a replacement opener and falls back to the desktop's own while
 * it is empty.
 */
#include "platform/url_launcher/file_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace vantorel::platform {

namespace {

class DesktopFileOpener : public FileOpener {
public:
    bool openFile(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
};

// Returns a reference to the pointer, so the setter can assign through it; the slot owns nothing.
FileOpener*& installed()
{
    static FileOpener* opener = nullptr;
    return opener;
}

} // namespace

FileOpener& systemFileOpener()
{
    static DesktopFileOpener desktop;
    FileOpener* opener = installed();
    return opener ? *opener : desktop;
}

void setSystemFileOpener(FileOpener* opener) { installed() = opener; }

} // namespace vantorel::platform
