#pragma once

#include "common/widgets/app_dialog.h"
#include "features/calendar/models/project_model.h"
#include "features/calendar/views/calendar_view/calendar_types.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

// "New To-do": a todo for one project, optionally with an assignee among the
// project's people, optionally registered as an appointment ("일정으로
// 등록하기": the dialog closes and the new appointment dialog opens; the
// todo is stored with the appointment it saved). A failed add keeps the
// dialog open with "할 일 추가에 실패했습니다.".
class AddTodoDialog : public common::AppDialog {
    Q_OBJECT
public:
    AddTodoDialog(state::ProviderContainer& container, ProjectModel project, QWidget* parent);

    QString text() const;
    std::optional<QString> selectedAssignee() const { return selectedAssignee_; }
    // "추가".
    void submit();

    // The appointment path after the dialog has closed: asks for the
    // appointment over `context`, then stores it and the todo.
    static void registerAsAppointment(QWidget* context, state::ProviderContainer& container, QString projectId,
                                      QString text, std::optional<QString> assigneeId);
    // Stores the appointment of `entry` and then the todo that links to it;
    // a failure of either shows its message over `context`.
    static QCoro::Task<> saveAppointmentAndTodo(QPointer<QWidget> context, state::ProviderContainer& container,
                                                QString projectId, QString text, std::optional<QString> assigneeId,
                                                CalendarEntry entry);

private:
    QWidget* assigneeSection();
    void showAssignees();

    state::ProviderContainer& container_;
    ProjectModel project_;
    std::optional<QString> selectedAssignee_;
    QList<QString> assigneeIds_; // the creator, then the other collaborators
    bool adding_ = false;
    bool assigneesRead_ = false;

    QLineEdit* field_;
    QLabel* error_;
    QCheckBox* assign_ = nullptr;
    QStackedWidget* assignees_ = nullptr;
    QComboBox* assigneeMenu_ = nullptr;
    QCheckBox* addToCalendar_;
    QPushButton* add_;
};

// Opens "New To-do" for the project over `context` and returns at once.
void showAddTodoDialog(QWidget* context, state::ProviderContainer& container, const ProjectModel& project);

} // namespace vantorel::calendar
