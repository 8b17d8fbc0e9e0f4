#pragma once

#include "features/users/models/user_profile_model.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QStackedWidget;

namespace vantorel::common {
class FlowLayout;
}
namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// The member search of the space dialogs: a field searched 300 ms after each
// change (when it still holds that text), the users whose name or e-mail
// holds the query in any case, and the chosen members as chips.
class MemberPicker : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Users never offered (the signed-in user, the space's owner).
        std::function<bool(const users::UserProfileModel&)> excluded;
        // Chosen users leave the results; choosing one also empties the field.
        bool editMode = false;
    };
    MemberPicker(state::ProviderContainer& container, Options options, QWidget* parent = nullptr);

    // Runs `check` later; 300 ms on a timer unless a test puts its own clock here.
    std::function<void(std::function<void()> check)> scheduleCheck;
    static constexpr std::chrono::milliseconds debounce{300};

    const QList<users::UserProfileModel>& selectedMembers() const { return selected_; }
    QStringList selectedIds() const;
    void setSelectedMembers(QList<users::UserProfileModel> members);
    void clearAll();
    bool isUserSelected(const QString& userId) const { return selectedIds_.contains(userId); }
    const QList<users::UserProfileModel>& searchResults() const { return results_; }
    const QString& searchError() const { return error_; }
    bool isSearching() const { return searching_; }
    QLineEdit* field() const { return field_; }

    QCoro::Task<> searchUsers(QString query);
    void toggleUserSelection(const users::UserProfileModel& user);
    void removeMember(const users::UserProfileModel& user);

signals:
    void searched();
    void selectionChanged();

private:
    void onTextChanged(const QString& text);
    void setFieldQuietly(const QString& text);
    void rebuild();

    state::ProviderContainer& container_;
    Options options_;
    QList<users::UserProfileModel> selected_;
    QHash<QString, bool> selectedIds_;
    QList<users::UserProfileModel> results_;
    QString error_;
    int running_ = 0;
    bool searching_ = false;
    bool quiet_ = false;

    QLineEdit* field_;
    QStackedWidget* state_;
    QLabel* errorLabel_;
    QVBoxLayout* resultList_;
    QWidget* chipsArea_;
    common::FlowLayout* chips_;
};

} // namespace vantorel::command
