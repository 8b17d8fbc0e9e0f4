#pragma once

#include "core/state/async_value.h"
#include "features/calendar/models/project_model.h"

#include <QCoroTask>
#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QString>
#include <QStringList>

class QLabel;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

class DismissibleCard;
class HiddenProjects;
class ProjectCard;

// "진행중": the card that creates a project, then the active projects, the
// user's own default project first. Cards other than the default one swipe:
// leftwards deletes after a question, rightwards completes a project whose
// todos are all done.
class ActiveProjectsTab : public QScrollArea {
    Q_OBJECT
public:
    ActiveProjectsTab(state::ProviderContainer& container, HiddenProjects& hidden, QWidget* parent = nullptr);

    ProjectCard* card(const QString& projectId) const;
    DismissibleCard* dismissible(const QString& projectId) const;
    QList<ProjectCard*> cards() const;

    // The creation dialog's handler: stores the project and says how it went.
    QCoro::Task<> createProject(QString title, QStringList collaborators);
    void openCreationDialog();

signals:
    void todoDragStarted();

private:
    void show(const state::AsyncValue<QList<ProjectModel>>& value);
    void rebuild();
    QWidget* wrap(ProjectCard* card, const ProjectModel& project);
    void confirmSwipe(const ProjectModel& project, bool completes, std::function<void(bool)> answer);
    void complete(const QString& projectId);
    void remove(const QString& projectId);

    state::ProviderContainer& container_;
    HiddenProjects& hidden_;
    state::AsyncValue<QList<ProjectModel>> projects_;
    QSet<QString> expanded_;
    bool dragging_ = false;
    bool rebuildPending_ = false;

    QVBoxLayout* list_;
    QLabel* message_;
    QWidget* loading_;
};

} // namespace vantorel::calendar
