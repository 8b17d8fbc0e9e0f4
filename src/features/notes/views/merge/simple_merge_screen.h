#pragma once

#include "features/notes/views/merge/merge_page.h"

#include <QCoroTask>

class QPushButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

namespace merge {
class MergePane;
}

// The requester's view of one of their merge requests: title, description
// and status, the previous version and the diff to the fork, and "삭제하기",
// which removes the request with both forks after a confirmation and then
// shows "Merge Request가 존재하지 않습니다." with a green snack bar.
class SimpleMergeScreen : public merge::MergePage {
    Q_OBJECT
public:
    SimpleMergeScreen(state::ProviderContainer& container, QString mergeRequestId, QString requestStatus,
                      QWidget* parent = nullptr);

    merge::MergePane* previousPane() const { return previousPane_; }
    merge::MergePane* forkedPane() const { return forkedPane_; }
    QPushButton* deleteButton() const { return delete_; }

private:
    void showRequest();
    void updatePanes();
    void confirmDelete();
    QCoro::Task<> deleteRequest(QWidget* dialog);

    state::ProviderContainer& container_;
    QString mergeRequestId_;
    QWidget* content_ = nullptr;
    merge::MergePane* previousPane_ = nullptr;
    merge::MergePane* forkedPane_ = nullptr;
    QPushButton* delete_;
    QString previousId_;
    QString forkedId_;
};

} // namespace vantorel::notes
