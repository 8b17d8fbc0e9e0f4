/*
 * Declares a frame that shows scripts in a grid and hands a chosen one to its creator as a
 * ScriptNodePtr through a callback. The full list and the filtered one are kept side by side, and
 * only the filtered one can be read from outside.
 */
#pragma once

#include "features/automation/models/custom_script_model.h"
#include "features/automation/models/script_node.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <functional>
#include <optional>

class QGridLayout;
class QLineEdit;
class QStackedWidget;
class QWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::automation {

// "Saved Scripts": every saved script the signed-in user may use, filtered
// by name, as cards in 1 to 3 columns by the panel's width; like, delete
// (own scripts), preview and add to the scenario.
class ServerScriptBrowserPanel : public QFrame {
    Q_OBJECT
public:
    ServerScriptBrowserPanel(state::ProviderContainer& container, std::function<void(ScriptNodePtr)> onAddScript,
                             QWidget* parent = nullptr);

    static int columnsForWidth(int width);
    // Returns the member itself, not a copy: the reference is good only while the panel lives, and
    // its contents change with the filter.
    const QList<CustomScriptModel>& filteredScripts() const { return filtered_; }
    int columns() const { return columns_; }

    QCoro::Task<> loadUserScripts();
    void filterScripts();
    void showScriptPreviewDialog(const CustomScriptModel& script);
    // Taken by value, as in the two coroutines below: a reference parameter could dangle once the
    // coroutine suspends and the caller moves on.
    QCoro::Task<> addScriptToScenario(CustomScriptModel script);
    QCoro::Task<> toggleLike(CustomScriptModel script);
    QCoro::Task<> deleteScript(CustomScriptModel script);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onModelChanged();
    void rebuildGrid();
    QWidget* buildScriptCard(const CustomScriptModel& script);
    QWidget* buildOwnerInfo(const CustomScriptModel& script, QWidget* parent);
    std::optional<QString> signedInUser() const;

    // Held by reference, so the container must outlive the panel.
    state::ProviderContainer& container_;
    std::function<void(ScriptNodePtr)> onAddScript_;
    QLineEdit* search_;
    QStackedWidget* body_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    QWidget* errorView_;
    QList<CustomScriptModel> all_;
    QList<CustomScriptModel> filtered_;
    int columns_ = 1;
};

} // namespace vantorel::automation
