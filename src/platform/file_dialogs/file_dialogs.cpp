/*
 * Implements the file dialogs on QFileDialog and lets another implementation stand in for them.
 * Each operation configures a dialog on the heap and awaits choose, which turns the dialog's
 * signals into one result; an empty list becomes nothing where a single path is expected. Callers
 * reach the implementation through systemFileDialogs, which looks up the installed pointer on each
 * call.
 */
#include "platform/file_dialogs/file_dialogs.h"

#include "core/async/completion.h"

#include <QFileDialog>

namespace vantorel::platform {

namespace {

// Opens the dialog window-modally and waits for its end without a nested
// event loop. The choice is read as the dialog finishes, before it deletes
// itself; a dialog that goes unanswered (with its window) gives nothing.
QCoro::Task<QStringList> choose(QFileDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    async::Completion<QStringList> chosen;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen](int result) mutable {
        chosen.setValue(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    // With WA_DeleteOnClose this also runs after an answered dialog, so it relies on the
    // completion keeping its first value. The lambda does not touch the dialog, whose QFileDialog
    // part is already gone by then.
    QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.setValue(QStringList()); });
    dialog->open();
    co_return co_await chosen;
}

class QtFileDialogs : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(QWidget* parent, QString title, QList<FileFilter> filters,
                                       bool multiple) override
    {
        auto* dialog = new QFileDialog(parent, title);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        QStringList lines;
        for (const auto& f : filters)
            lines << filterLine(f);
        // Without filters the dialog keeps its default and lists all files.
        if (!lines.isEmpty())
            dialog->setNameFilters(lines);
        co_return co_await choose(dialog);
    }

    QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title, QString suggestedName,
                                                 FileFilter filter) override
    {
        auto* dialog = new QFileDialog(parent, title);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilter(filterLine(filter));
        // The first extension is added to a name typed without one: "report" with {"html"} gives
        // "report.html".
        if (!filter.extensions.isEmpty())
            dialog->setDefaultSuffix(filter.extensions.first());
        dialog->selectFile(suggestedName);
        // QFileDialog asks before replacing a file unless told not to.
        const QStringList chosen = co_await choose(dialog);
        if (chosen.isEmpty())
            co_return std::nullopt;
        co_return chosen.first();
    }

    QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title) override
    {
        auto* dialog = new QFileDialog(parent, title);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        const QStringList chosen = co_await choose(dialog);
        if (chosen.isEmpty())
            co_return std::nullopt;
        co_return chosen.first();
    }
};

// Returns a reference to the static pointer, so one function serves both the reading and the
// setting side. Null means Qt's dialogs.
FileDialogs*& installed()
{
    static FileDialogs* dialogs = nullptr;
    return dialogs;
}

} // namespace

FileDialogs& systemFileDialogs()
{
    static QtFileDialogs qt;
    FileDialogs* dialogs = installed();
    return dialogs ? *dialogs : qt;
}

void setSystemFileDialogs(FileDialogs* dialogs) { installed() = dialogs; }

QString filterLine(const FileFilter& filter)
{
    QStringList patterns;
    for (const auto& ext : filter.extensions)
        patterns << QStringLiteral("*.") + ext;
    // {"Images", {"png", "jpg"}} gives "Images (*.png *.jpg)". The two-argument arg replaces both
    // places in one pass, so a "%2" inside the name stays text.
    return QStringLiteral("%1 (%2)").arg(filter.name, patterns.join(QLatin1Char(' ')));
}

} // namespace vantorel::platform
