#pragma once

#include "platform/file_dialogs/file_dialogs.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace vantorel::testing {

// Stands in for the system's file dialogs while it lives: records what each
// call asked and answers what the test set (nothing: the user cancelled).
class FakeFileDialogs : public platform::FileDialogs {
public:
    struct Call {
        QString kind; // "open", "save", "folder"
        QString title;
        QString suggestedName;
        QList<platform::FileFilter> filters;
        bool multiple = false;
    };

    FakeFileDialogs() { platform::setSystemFileDialogs(this); }
    ~FakeFileDialogs() override { platform::setSystemFileDialogs(nullptr); }

    QCoro::Task<QStringList> openFiles(QWidget*, QString title, QList<platform::FileFilter> filters,
                                       bool multiple) override
    {
        calls.append({QStringLiteral("open"), title, {}, filters, multiple});
        co_return QStringList(openAnswer); // a copy: co_return moves from what it is given
    }
    QCoro::Task<std::optional<QString>> saveFile(QWidget*, QString title, QString suggestedName,
                                                 platform::FileFilter filter) override
    {
        calls.append({QStringLiteral("save"), title, suggestedName, {filter}, false});
        co_return std::optional<QString>(saveAnswer);
    }
    QCoro::Task<std::optional<QString>> pickFolder(QWidget*, QString title) override
    {
        calls.append({QStringLiteral("folder"), title, {}, {}, false});
        co_return std::optional<QString>(folderAnswer);
    }

    QStringList openAnswer;
    std::optional<QString> saveAnswer;
    std::optional<QString> folderAnswer;
    QList<Call> calls;
};

} // namespace vantorel::testing
