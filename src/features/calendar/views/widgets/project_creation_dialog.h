#pragma once

#include "common/widgets/app_dialog.h"
#include "core/state/async_value.h"
#include "features/calendar/views/user_search/user_match.h"
#include "features/users/models/user_profile_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

// "새 프로젝트 생성": the project's name, then "협업자 선택" among the users
// the signed-in user follows. It stores nothing: "생성" hands the trimmed
// name and the chosen ids (in the order chosen) to the callback and closes.
class ProjectCreationDialog : public common::AppDialog {
    Q_OBJECT
public:
    using CreateCallback = std::function<void(const QString& name, const QStringList& collaboratorIds)>;

    ProjectCreationDialog(state::ProviderContainer& container, CreateCallback onCreateProject,
                          QWidget* parent = nullptr);

    int currentStep() const { return currentStep_; }
    const QStringList& selectedCollaborators() const { return selectedCollaborators_; }
    // Whether a user passes the search: name or e-mail holds the query, in any case.
    static bool matches(const users::UserProfileModel& user, const QString& query)
    {
        return userMatches(user, query);
    }
    static int dialogHeight(int step) { return step == 0 ? 200 : 400; }

    void goToNextStep();
    void goBack();
    void createProject();
    void toggleCollaborator(const QString& userId);

private:
    QWidget* firstStep();
    QWidget* secondStep();
    void showStep();
    void showUsers(const state::AsyncValue<QList<users::UserProfileModel>>& users);
    void refreshUsers();
    void refreshCount();

    CreateCallback onCreateProject_;
    int currentStep_ = 0;
    QStringList selectedCollaborators_;
    QString collaboratorSearchQuery_;
    state::AsyncValue<QList<users::UserProfileModel>> users_;

    QLabel* title_;
    QStackedWidget* steps_;
    QLineEdit* projectNameField_;
    QLineEdit* collaboratorSearchField_;
    QStackedWidget* userArea_;
    QLabel* usersMessage_;
    QVBoxLayout* userRows_;
    QLabel* count_;
    QPushButton* back_;
    QPushButton* next_;
};

} // namespace vantorel::calendar
