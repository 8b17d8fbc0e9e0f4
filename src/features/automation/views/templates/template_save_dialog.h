#pragma once

#include "common/widgets/app_dialog.h"
#include "features/automation/models/automation_template_model.h"
#include "features/automation/models/script_node.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::automation {

class MarkdownDescriptionEditor;

// "Save Template to Cloud": a title, a Markdown description and the sharing
// settings for the scenario's nodes, stored as a new template. It closes with
// the stored template; a failed save keeps it open with its inputs.
class TemplateSaveDialog : public common::AppDialog {
    Q_OBJECT
public:
    TemplateSaveDialog(state::ProviderContainer& container, QWidget* parent, QList<ScriptNodePtr> nodes);

    // The connections of the nodes, each counted once at its start (also
    // those to nodes outside the list).
    static int connectionCount(const QList<ScriptNodePtr>& nodes);

    // Validates the title, then stores the template.
    QCoro::Task<> saveTemplate();
    std::optional<AutomationTemplateModel> result() const { return result_; }
    bool isPublic() const;
    QString shareLevel() const;

private:
    QWidget* buildSharing(QWidget* parent);
    QWidget* buildContents(QWidget* parent);
    bool validate();
    void showError(const QString& message);
    void followSaving();

    state::ProviderContainer& container_;
    QList<ScriptNodePtr> nodes_;
    QLineEdit* title_ = nullptr;
    QLabel* titleError_ = nullptr;
    QCheckBox* public_ = nullptr;
    QWidget* access_ = nullptr;
    QButtonGroup* share_ = nullptr;
    MarkdownDescriptionEditor* editor_ = nullptr;
    std::optional<QString> description_;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QWidget* saving_ = nullptr;
    std::optional<AutomationTemplateModel> result_;
};

// Opens the dialog over `parent` and waits: the stored template, or nothing.
QCoro::Task<std::optional<AutomationTemplateModel>> showTemplateSaveDialog(state::ProviderContainer& container,
                                                                           QWidget* parent, QList<ScriptNodePtr> nodes);

} // namespace vantorel::automation
