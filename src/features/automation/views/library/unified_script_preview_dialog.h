#pragma once

#include "common/widgets/app_dialog.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTabBar;
class QStackedWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::automation {

struct CustomScriptModel;
struct ScriptNode;

// One script as the preview shows it, from a saved script or a script node.
struct UnifiedScriptData {
    QString id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> userId;
    bool isPublic = false;
    QString shareLevel;
    QStringList codeCells;

    static UnifiedScriptData fromCustomScriptModel(const CustomScriptModel& script);
    static UnifiedScriptData fromScriptNode(const ScriptNode& node);
    // The owner always; others a public script ("fork_edit" to see the code).
    bool canViewCode(const std::optional<QString>& userId) const;
    bool canAddToScenario(const std::optional<QString>& userId) const;
};

// A script shown read-only: name and ownership, a way to support its author,
// its description and its cells, and the one action of its caller.
class UnifiedScriptPreviewDialog : public common::AppDialog {
    Q_OBJECT
public:
    UnifiedScriptPreviewDialog(state::ProviderContainer& container, QWidget* parent, UnifiedScriptData data,
                               std::optional<QString> currentUserId, std::function<void()> onAddToScenario,
                               std::function<void()> onEdit);

    // From the browser: "Add to Scenario". The callbacks close the dialog first.
    static UnifiedScriptPreviewDialog* fromCustomScriptModel(state::ProviderContainer& container, QWidget* parent,
                                                             std::optional<QString> userId, std::function<void()> onAdd,
                                                             const CustomScriptModel& script);
    // From the canvas: "Edit Script".
    static UnifiedScriptPreviewDialog* fromScriptNode(state::ProviderContainer& container, QWidget* parent,
                                                      std::optional<QString> userId, std::function<void()> onEdit,
                                                      const ScriptNode& node);

    bool isOwnScript() const { return data_.userId == userId_; }
    bool canViewCode() const { return data_.canViewCode(userId_); }
    bool canEdit() const { return canViewCode(); }
    bool canAddToScenario() const { return data_.canAddToScenario(userId_); }
    void selectTab(int index);

private:
    QWidget* buildHeader();
    QWidget* buildDescriptionTab();
    QWidget* buildCodeTab();
    QWidget* buildBottomButtons();

    state::ProviderContainer& container_;
    UnifiedScriptData data_;
    std::optional<QString> userId_;
    std::function<void()> onAdd_;
    std::function<void()> onEdit_;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
};

} // namespace vantorel::automation
