#pragma once

#include <QWidget>

class QStackedWidget;
class QToolButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

class ActiveProjectsTab;
class CompletedProjectsTab;
class HiddenProjects;

// The "Tasks" side of the calendar screen: a header with the tab switcher
// "진행중" / "완료" over the active projects or the completed history.
class ProjectsPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProjectsPanel(state::ProviderContainer& container, QWidget* parent = nullptr);

    ActiveProjectsTab& activeTab() const { return *active_; }
    CompletedProjectsTab& completedTab() const { return *completed_; }
    HiddenProjects& hiddenProjects() const { return *hidden_; }
    // 0: "진행중", 1: "완료".
    int currentTab() const;
    void showTab(int index);
    // In the sliding panel: left corners rounded 16 and a thin top border.
    void setCompact(bool compact);

signals:
    void todoDragStarted();

private:
    HiddenProjects* hidden_;
    ActiveProjectsTab* active_;
    CompletedProjectsTab* completed_;
    QWidget* header_;
    bool compact_ = false;
    QStackedWidget* tabs_;
    QToolButton* tabButtons_[2];
};

} // namespace vantorel::calendar
