/*
 * Turns a drop of files and folders into script nodes in two steps. collectPythonFilesFromDrop()
 * walks the dropped paths, gives way to the event loop during long listings and returns the paths
 * of the Python files. importPythonFiles() takes such a list and reads it file by file without
 * yielding, counting failures instead of stopping at them. dropImportMessage() words the outcome
 * from those counts.
 */
#include "features/automation/services/python_file_drop.h"

#include "core/log.h"
#include "features/automation/services/cell_modes.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QTimer>

namespace vantorel::automation {

namespace {

// Case is ignored, so "Tool.PY" counts as well.
bool isPythonName(const QString& path) { return path.toLower().endsWith(QStringLiteral(".py")); }

// Gives the key for spotting duplicates: "/a/./b.py" and "/a/b.py" both become "/a/b.py". It works
// on the text alone, so a link and its target keep different keys.
QString normalised(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }

// A zero timer fires once the event loop runs again, so events already waiting get their turn
// first.
QCoro::Task<> yieldToEventLoop()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

} // namespace

QCoro::Task<QStringList> collectPythonFilesFromDrop(QStringList items, DropLimits limits)
{
    QStringList files;
    QSet<QString> seen;
    // Counts entries over all dropped folders, Python or not: with a slice of 200 the walk yields
    // at entries 200, 400 and so on. The slice is a divisor and must not be zero.
    int listed = 0;
    for (const QString& item : items) {
        if (files.size() >= limits.maxFiles)
            break;
        if (item.isEmpty())
            continue;
        const QString path = normalised(item);
        if (seen.contains(path))
            continue;
        // Remembered before its kind is known, so a folder dropped twice is listed once.
        seen.insert(path);
        try {
            const QFileInfo info(path); // follows links
            if (info.isDir()) {
                // Without the FollowSymlinks flag the iterator does not descend into linked
                // folders, which also rules out endless loops.
                QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDirIterator::Subdirectories);
                while (it.hasNext() && files.size() < limits.maxFiles) {
                    const QString entry = it.next();
                    if (++listed % limits.entriesPerSlice == 0)
                        co_await yieldToEventLoop();
                    const QFileInfo entryInfo = it.fileInfo();
                    if (entryInfo.isSymLink() || !entryInfo.isFile() || !isPythonName(entry))
                        continue;
                    const QString key = normalised(entry);
                    if (seen.contains(key))
                        continue;
                    seen.insert(key);
                    files.append(entry);
                }
            } else if (info.isFile() && isPythonName(path)) {
                // The list keeps the path as it was dropped; the normalised form serves only the
                // comparison and the checks.
                files.append(item);
            }
        } catch (const std::exception& e) {
            vlog::warn("Failed to process dropped path ", item, ": ", e.what());
        }
    }
    // A file dropped after its folder was listed is already in the list;
    // one dropped before its folder was remembered by its dropped path.
    co_return files;
}

DropImport importPythonFiles(const QStringList& files, const std::optional<QString>& userId, DropLimits limits)
{
    vlog::info("[PythonFileDrop] importing ", files.size(), " file(s)");
    DropImport result;
    for (const QString& path : files) {
        QFile file(path);
        const QFileInfo info(path);
        // The size is tested before anything is read, so an oversized file never fills memory.
        // With the default limit, 5,242,880 bytes still pass and one more fails.
        if (info.size() > limits.maxFileBytes || !file.open(QIODevice::ReadOnly)) {
            vlog::warn("[PythonFileDrop] cannot read ", path, info.size() > limits.maxFileBytes ? " (too large)" : "");
            ++result.failed;
            continue;
        }
        const QByteArray bytes = file.readAll();
        // Stateless makes a sequence cut off at the end of the file an error instead of a
        // remainder kept for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() returns a lazy object; the conversion to QString does the work, and only after
        // it does hasError() mean anything.
        const QString text = decoder.decode(bytes);
        if (decoder.hasError() || file.error() != QFileDevice::NoError) {
            vlog::warn("[PythonFileDrop] not UTF-8 text: ", path);
            ++result.failed;
            continue;
        }
        vlog::info("[PythonFileDrop] ", info.fileName(), " (", path, "): ", text.size(), " characters");
        ScriptNodePtr node = ScriptNode::customScript(userId);
        node->name = info.fileName();
        node->customScriptCells = {text};
        // One mode for the one cell: the two lists run in parallel and must keep the same length.
        node->customScriptExecutionModes = {inferExecutionModeForCode(text) == PythonExecutionMode::Subprocess
                                                ? subprocessModeText
                                                : inlineModeText};
        result.nodes.append(node);
    }
    vlog::info("[PythonFileDrop] imported ", result.nodes.size(), ", failed ", result.failed);
    return result;
}

QString dropImportMessage(const DropImport& result)
{
    // An empty list of files ends here too, with no failure counted.
    if (result.nodes.isEmpty())
        return QStringLiteral("Failed to load the dropped Python files.");
    if (result.failed == 0)
        return QStringLiteral("Imported %1 Python file(s) as nodes.").arg(result.nodes.size());
    // With 3 nodes and 2 failures: "Imported 3 Python file(s); failed to import 2."
    return QStringLiteral("Imported %1 Python file(s); failed to import %2.").arg(result.nodes.size()).arg(result.failed);
}

} // namespace vantorel::automation
