#pragma once

#include "common/widgets/app_dialog.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QWidget;

namespace vantorel::automation {

class MarkdownDescriptionEditor;

// What "Save to Cloud" stores.
struct ScriptSaveResult {
    QString name;
    std::optional<QString> description;
    bool isPublic = false;
    QString shareLevel = QStringLiteral("fork_edit");
    bool isUpdate = false;
};

// The starting values of the dialog: a new script starts private, "fork_edit"
// and without description; an update of one's own saved script starts from
// that script's values, so that saving it keeps them.
struct ScriptSaveStart {
    QString initialTitle;
    bool isLinked = false;
    bool isOwner = false;
    std::optional<QString> description;
    bool isPublic = false;
    QString shareLevel = QStringLiteral("fork_edit");
};

// "Save Script to Cloud": title, update or new, sharing and description.
// It writes nothing itself.
class ScriptSaveDialog : public common::AppDialog {
    Q_OBJECT
public:
    ScriptSaveDialog(QWidget* parent, ScriptSaveStart start);

    std::optional<ScriptSaveResult> result() const { return result_; }
    // Validates and closes with the result; a blank title keeps the dialog open.
    void save();

private:
    void updateAccessVisibility();

    QLineEdit* title_;
    QButtonGroup* update_ = nullptr;
    QCheckBox* public_;
    QWidget* access_;
    QButtonGroup* share_;
    MarkdownDescriptionEditor* editor_;
    std::optional<QString> description_;
    std::optional<ScriptSaveResult> result_;
};

// Opens the dialog and waits: the result, nothing when cancelled.
QCoro::Task<std::optional<ScriptSaveResult>> showScriptSaveDialog(QWidget* parent, ScriptSaveStart start);

} // namespace vantorel::automation
