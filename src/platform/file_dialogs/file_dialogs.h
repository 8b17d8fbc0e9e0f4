#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace vantorel::platform {

// One entry of a dialog's type list: "HTML 파일" with {"html"}.
struct FileFilter {
    QString name;
    QStringList extensions; // without the dot
};

// The system's file dialogs. Each opens over `parent`'s window without blocking
// the event loop and completes when the user has chosen; a cancelled dialog
// gives nothing.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // One or (with `multiple`) several existing files.
    virtual QCoro::Task<QStringList> openFiles(QWidget* parent, QString title, QList<FileFilter> filters,
                                               bool multiple) = 0;
    // Where to write one file; asks before an existing file is replaced.
    virtual QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title, QString suggestedName,
                                                         FileFilter filter) = 0;
    virtual QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title) = 0;
};

// The system's dialogs (Qt's), unless others were installed.
FileDialogs& systemFileDialogs();
// Installs dialogs in place of the system's (tests); nullptr restores them.
// The caller keeps them alive while they are installed.
void setSystemFileDialogs(FileDialogs* dialogs);

// "HTML 파일 (*.html)" as a dialog's filter line.
QString filterLine(const FileFilter& filter);

} // namespace vantorel::platform
