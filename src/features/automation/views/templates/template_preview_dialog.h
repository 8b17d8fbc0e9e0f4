#pragma once

#include "common/widgets/app_dialog.h"
#include "features/automation/models/automation_template_model.h"

#include <QString>
#include <functional>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::automation {

// One template read-only: its name, a way to support its author (public
// templates), its Markdown description, whether it can be loaded, and the
// load action of the browser, run after the preview has closed.
class TemplatePreviewDialog : public common::AppDialog {
    Q_OBJECT
public:
    TemplatePreviewDialog(state::ProviderContainer& container, QWidget* parent, AutomationTemplateModel t,
                          std::optional<QString> userId, std::function<void()> onLoad);

    bool isOwnTemplate() const { return userId_ && template_.createdBy == *userId_; }
    bool canLoadTemplate() const { return template_.isPublic || isOwnTemplate(); }

private:
    QWidget* buildHeader();
    QWidget* buildContent();
    QWidget* buildDescription();
    QWidget* buildActions();

    state::ProviderContainer& container_;
    AutomationTemplateModel template_;
    std::optional<QString> userId_;
    std::function<void()> onLoad_;
};

} // namespace vantorel::automation
