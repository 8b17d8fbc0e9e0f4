#pragma once

#include "core/state/async_value.h"
#include "features/calendar/models/project_model.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

// The todos of one project as a short daily list: the number still open, the
// open ones, the ones completed today under "완료됨", and a composer at the
// bottom. Without a project id it shows the user's own default project.
class TodayTodoPanel : public QWidget {
    Q_OBJECT
public:
    TodayTodoPanel(state::ProviderContainer& container, std::optional<QString> projectId,
                   std::function<void(const TodoModel&)> onTodoToggled, std::function<void()> onTodosMutated,
                   QWidget* parent = nullptr);

    // The project of the list this panel shows, or null.
    static const ProjectModel* resolveTodayProject(const QList<ProjectModel>& projects,
                                                   const std::optional<QString>& projectId, const QString& userId);
    // The todos shown: open ones, and completed ones without a time or completed today.
    static QList<TodoModel> shownTodos(const ProjectModel& project);

    // Rebuilds from the list as it stands (the list is not read again).
    void refresh();

private:
    void show(const state::AsyncValue<QList<ProjectModel>>& value);
    void showPlaceholderOnly(const QString& message);
    QWidget* todoRow(const TodoModel& todo);
    void handleAddTodo();
    void handleTodoToggle(TodoModel todo);

    state::ProviderContainer& container_;
    std::optional<QString> projectId_;
    std::function<void(const TodoModel&)> onTodoToggled_;
    std::function<void()> onTodosMutated_;
    std::optional<QString> shownProjectId_;
    bool isAdding_ = false;

    QLabel* header_;
    QLabel* message_;
    QWidget* listArea_;
    QVBoxLayout* rows_;
    QWidget* composer_;
    QLineEdit* field_;
    QWidget* addingIndicator_;
};

} // namespace vantorel::calendar
