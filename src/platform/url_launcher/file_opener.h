#pragma once

#include <QString>

namespace vantorel::platform {

// Hands a local file to the system, which opens it with the application
// registered for its type.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // Whether the system took the file; throws vantorel::Error when the request itself fails.
    virtual bool openFile(const QString& path) = 0;
};

// The system's opener (QDesktopServices), unless another was installed.
FileOpener& systemFileOpener();
// Installs an opener in place of the system's (tests); nullptr restores the system's.
// The caller keeps it alive while it is installed.
void setSystemFileOpener(FileOpener* opener);

} // namespace vantorel::platform
