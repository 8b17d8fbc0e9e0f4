#pragma once

#include "common/widgets/app_dialog.h"
#include "features/automation/models/automation_template_model.h"
#include "features/automation/models/script_node.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

class QLineEdit;
class QStackedWidget;
class QTabBar;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::automation {

class TemplateGrid;
class TemplateTabView;

// What loading a template from the browser gives the scenario screen: the
// template as listed and its script nodes.
struct TemplateLoadResult {
    AutomationTemplateModel templateModel;
    QList<ScriptNodePtr> nodes;
};

// "Load Template": public templates page by page, the user's own, and the ten
// most liked, searched by name on Enter; likes, deletes of own templates,
// previews, and loading, which closes the dialog with the loaded nodes.
class TemplateBrowserDialog : public common::AppDialog {
    Q_OBJECT
public:
    enum Tab { PublicTab = 0, MyTab = 1, PopularTab = 2 };

    TemplateBrowserDialog(state::ProviderContainer& container, QWidget* parent);
    ~TemplateBrowserDialog() override;

    std::optional<TemplateLoadResult> result() const { return result_; }
    int currentTab() const;
    void selectTab(int tab);
    QLineEdit* searchField() const { return search_; }
    // The grid of a tab while it shows one (null otherwise).
    TemplateGrid* grid(int tab) const;

    void performSearch();
    void showTemplatePreview(const AutomationTemplateModel& t);
    QCoro::Task<> loadTemplate(AutomationTemplateModel t);
    QCoro::Task<> toggleTemplateLike(AutomationTemplateModel t);
    QCoro::Task<> deleteTemplate(AutomationTemplateModel t);

private:
    QWidget* buildHeader();
    QWidget* buildTemplateCard(const AutomationTemplateModel& t);
    QList<QWidget*> buildCards(const QList<AutomationTemplateModel>& templates);
    void rebuildPublicTab();
    void rebuildMyTab();
    void rebuildPopularTab();
    std::optional<QString> signedInUser() const;
    void message(const QString& text, bool ok, std::chrono::milliseconds duration);

    state::ProviderContainer& container_;
    QLineEdit* search_ = nullptr;
    QTabBar* tabBar_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    TemplateTabView* views_[3] = {};
    std::optional<TemplateLoadResult> result_;
};

// Opens the browser over `parent` and waits: the loaded template, or nothing.
QCoro::Task<std::optional<TemplateLoadResult>> showTemplateBrowserDialog(state::ProviderContainer& container,
                                                                         QWidget* parent);

} // namespace vantorel::automation
