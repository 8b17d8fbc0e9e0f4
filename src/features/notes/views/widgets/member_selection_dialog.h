#pragma once

#include "common/widgets/app_dialog.h"
#include "features/users/models/user_profile_model.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

// Chooses the members a note is shared with: every user but the owner,
// searchable by user name, real name or e-mail, ticked or unticked, the choice
// shown as removable chips. "Confirm" (enabled while someone is chosen, also
// by Enter) ends with the chosen ids; the close mark, "Cancel" and Esc end
// with nothing.
class MemberSelectionDialog : public common::AppDialog {
    Q_OBJECT
public:
    MemberSelectionDialog(state::ProviderContainer& container, const QStringList& initialSelectedIds, QString ownerId,
                          QWidget* parent);

    // The chosen ids in order: the initial ones still chosen, then those ticked since.
    const QStringList& selectedIds() const { return selected_; }
    // The ids confirmed, or nothing while open or after closing otherwise.
    const std::optional<QStringList>& result() const { return result_; }
    bool isLoading() const { return loading_; }
    QList<users::UserProfileModel> filteredUsers() const;

    void setTicked(const QString& userId, bool ticked);

signals:
    // Once, when the dialog ends: the confirmed ids, or nothing.
    void membersChosen(const std::optional<QStringList>& ids);

private:
    QCoro::Task<> loadUsers();
    void rebuild();

    state::ProviderContainer& container_;
    QString ownerId_;
    QStringList selected_;
    QList<users::UserProfileModel> users_;
    bool loading_ = true;
    std::optional<QStringList> result_;

    QLineEdit* search_;
    QWidget* chipsBox_;
    QLabel* chipsTitle_;
    QWidget* chips_;
    QStackedWidget* listArea_;
    QWidget* spinner_;
    QLabel* noUsers_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QPushButton* confirm_;
};

} // namespace vantorel::notes
