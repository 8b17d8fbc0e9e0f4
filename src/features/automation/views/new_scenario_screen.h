/*
 * Declares the automation screen, which owns the scenario graph and the services that run it, and
 * arranges the widgets that edit it. The graph hangs from rootNode_ and the canvas positions are
 * kept beside it by node id; the operations change these and then redraw. The canvas, editor and
 * browser exist only for part of the screen's life, so their pointers may be null.
 */
#pragma once

#include "features/automation/models/scenario_graph.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace vantorel::common {
class ToggleSwitch;
}
namespace vantorel::platform {
class Preferences;
}
namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::automation {

class CustomScriptEditPanel;
class PythonVariablesController;
class PythonVariablesOverlay;
class ScenarioCanvas;
class ScenarioPython;
class ScenarioRunner;
class ServerScriptBrowserPanel;
// Defined in the source file. A unique_ptr can't delete an incomplete type, so the destructor has
// to be defined there too.
class ScreenScenarioHost;

// The automation workspace of "/automation": one scenario of script nodes on
// the canvas, the cell editor at the right, the saved-script browser over
// it, the variables overlay, and the app bar that runs the scenario and
// manages its Python session.
class NewScenarioScreen : public QWidget {
    Q_OBJECT
public:
    explicit NewScenarioScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
    ~NewScenarioScreen() override;

    const ScriptNodePtr& rootNode() const { return rootNode_; }
    NodePositions& nodePositions() { return nodePositions_; }
    // Null until the screen is first shown.
    ScenarioCanvas* canvas() const { return canvas_; }
    CustomScriptEditPanel* customScriptPanel() const { return panel_; }
    ServerScriptBrowserPanel* browserPanel() const { return browser_; }
    ScenarioPython& python() { return *python_; }
    ScenarioRunner& runner() { return *runner_; }
    bool isConnectionMode() const { return isConnectionMode_; }
    const std::optional<QString>& loadedTemplateShareLevel() const { return loadedTemplateShareLevel_; }
    bool canSaveTemplate() const;
    double customScriptPanelWidth() const;
    double customScriptPanelMaxWidth() const;

    // Scenario operations.
    void removeNode(const ScriptNodePtr& node);
    void onNodeTap(const ScriptNodePtr& node);
    void toggleConnectionMode();
    // Links source to target unless that would close a cycle; then it shows a message and changes
    // neither node.
    void createConnection(const ScriptNodePtr& source, const ScriptNodePtr& target);
    // Null opens the editor for a new script, which is appended to the scenario when saved.
    void openCustomScriptPanel(ScriptNodePtr editingNode = {});
    void closeCustomScriptPanel();
    void onCustomScriptSaved(const ScriptNodePtr& node);
    void toggleServerScriptBrowser();
    void addServerScriptToScenario(const ScriptNodePtr& node);
    void showCustomScriptCodePreview(const ScriptNodePtr& node);
    void loadTemplateWithMetadata(const QString& shareLevel, const QList<ScriptNodePtr>& nodes);
    void loadTemplateNodes(const QList<ScriptNodePtr>& nodes);
    void clearScenario();
    void performClearScenario();
    // The nodes a template is saved from, each with its canvas position.
    QList<ScriptNodePtr> nodesForTemplateSave();
    // Takes the list by value, since a coroutine goes on after its caller's arguments are gone.
    QCoro::Task<> handlePythonFileDrop(QStringList items);
    // The side panel's handle dragged by dx (positive to the right).
    void dragPanelHandle(double dx);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildAppBar();
    void refreshAppBar();
    void ensureCanvas();
    void rebuildCanvas();
    void layoutBody();
    void closeEditorIfNodeLeft();
    std::optional<QString> signedInUser() const;
    QCoro::Task<> showTemplateBrowserDialog();
    QCoro::Task<> showTemplateSaveDialog();
    QCoro::Task<> runScenario();

    state::ProviderContainer& container_;
    std::shared_ptr<platform::Preferences> preferences_;
    // These members are built in this order and destroyed in reverse, so the runner goes before
    // the session it uses, and both before the host.
    std::unique_ptr<ScreenScenarioHost> host_;
    std::unique_ptr<ScenarioPython> python_;
    std::unique_ptr<ScenarioRunner> runner_;
    QPointer<PythonVariablesController> variables_;

    ScriptNodePtr rootNode_;
    NodePositions nodePositions_;
    // Empty as long as no template has been loaded, and again after clearing.
    std::optional<QString> loadedTemplateShareLevel_;
    // Null both without an editor and in one for a new script.
    ScriptNodePtr editingNode_;
    // The width last asked for. The shown width is bounded by the window, so a narrow window
    // doesn't lose this one.
    double panelWidth_ = 900;
    bool isConnectionMode_ = false;
    // The node tapped first in connection mode, until a second tap uses it.
    ScriptNodePtr connectionSource_;
    // Where the browser is heading, not whether it exists: browser_ stays set until the closing
    // slide has ended.
    bool showBrowser_ = false;

    QWidget* appBar_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* secureBox_ = nullptr;
    QLabel* secureIcon_ = nullptr;
    QLabel* secureLabel_ = nullptr;
    common::ToggleSwitch* secureSwitch_ = nullptr;
    QPushButton* results_ = nullptr;
    QPushButton* loadTemplate_ = nullptr;
    QPushButton* saveTemplate_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* restart_ = nullptr;
    QPushButton* resetEnv_ = nullptr;
    QPushButton* run_ = nullptr;
    ScenarioCanvas* canvas_ = nullptr;
    PythonVariablesOverlay* overlay_ = nullptr;
    QWidget* handle_ = nullptr;
    CustomScriptEditPanel* panel_ = nullptr;
    QWidget* barrier_ = nullptr;
    ServerScriptBrowserPanel* browser_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
    bool centred_ = false;
};

} // namespace vantorel::automation
