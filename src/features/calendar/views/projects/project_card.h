#pragma once

#include "features/calendar/models/project_model.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QSet>
#include <QString>

class QLabel;
class QProgressBar;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

// A project's colour bar: the text hash of its id as red, green and blue bytes.
QColor projectColor(const QString& projectId);

// How far a card's shown todos are done: "33%" of 3 with 1 done; "0%" of none.
struct ProjectProgress {
    int shown = 0;
    int completed = 0;
    QString text;
    double value = 0;
    bool complete = false; // every shown todo is done (the bar is green)
};
ProjectProgress projectProgress(const QList<TodoModel>& shown);

// Whether a project has todos and all of them are done.
bool isAllDone(const ProjectModel& project);

// The todos a card shows: all of them, but in the default project only the
// open ones and those completed today (or without a completion time).
QList<TodoModel> shownTodos(const ProjectModel& project, bool isDefault);

// The active projects of the panel: not completed, not hidden, the user's
// own default project first and the rest in the list's order.
QList<ProjectModel> activeProjects(const QList<ProjectModel>& projects, const QSet<QString>& hidden,
                                   const QString& userId);

// A project card of the active tab: colour bar, title and count of its shown
// todos, its collaborators' avatars; unfolded, the todo rows and "새 할 일
// 추가" (with "완료" once every todo of a project other than the default one
// is done); below, the progress of the shown todos.
class ProjectCard : public QFrame {
    Q_OBJECT
public:
    ProjectCard(ProjectModel project, QList<TodoModel> shown, bool isDefault, bool expanded,
                state::ProviderContainer& container, QString userId, QWidget* parent = nullptr);

    const ProjectModel& project() const { return project_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

signals:
    void expandedChanged(bool expanded);
    void addTodoRequested();
    void todoDragStarted();
    void todoDragFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* header(int shownCount);
    QWidget* collaboratorStrip();
    QWidget* todoPanel(const QList<TodoModel>& shown, bool isDefault);
    QWidget* progressBlock(const QList<TodoModel>& shown);

    ProjectModel project_;
    state::ProviderContainer& container_;
    QString userId_;
    bool expanded_;
    QWidget* header_ = nullptr;
    QLabel* arrow_ = nullptr;
    QWidget* content_ = nullptr;
};

} // namespace vantorel::calendar
