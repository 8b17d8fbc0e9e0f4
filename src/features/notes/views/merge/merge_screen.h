#pragma once

#include "core/state/async_value.h"
#include "features/notes/models/merge_request_model.h"
#include "features/notes/models/note_model.h"
#include "features/notes/views/merge/merge_page.h"

#include <QCoroTask>
#include <optional>

class QPushButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

namespace merge {
class MergePane;
}

// One merge request shown to the note's owner: publisher, title and status,
// requester, the previous version on the left and the line diff to the
// fork on the right. Request mode adds "거절" and "승인": approving closes
// the page with {"approved": true, "noteId": …}, rejecting closes it once
// the rejection is written; a failure of either stays on the page in a red
// snack bar. Both buttons wait while one of them runs.
class MergeScreen : public merge::MergePage {
    Q_OBJECT
public:
    MergeScreen(state::ProviderContainer& container, QString mergeRequestId, bool isHistory, QString requestStatus,
                QWidget* parent = nullptr);

    merge::MergePane* previousPane() const { return previousPane_; }
    merge::MergePane* forkedPane() const { return forkedPane_; }
    QPushButton* approveButton() const { return approve_; }
    QPushButton* rejectButton() const { return reject_; }

private:
    void showRequest();
    void build(const MergeRequestModel& request);
    void updatePanes();
    void updatePublisher(QWidget* column);
    void updateRequester(QWidget* column);
    // The caption, avatar, name and e-mail of the note's or fork's creator.
    void showPerson(QWidget* column, const state::AsyncValue<NoteModel>& note, const QString& caption, bool showErrors);
    QCoro::Task<> decide(bool approve);
    void setBusy(bool busy);

    state::ProviderContainer& container_;
    QString mergeRequestId_;
    bool isHistory_;
    QString requestStatus_;
    std::optional<MergeRequestModel> request_;
    QWidget* content_ = nullptr;
    merge::MergePane* previousPane_ = nullptr;
    merge::MergePane* forkedPane_ = nullptr;
    QPushButton* approve_ = nullptr;
    QPushButton* reject_ = nullptr;
    bool busy_ = false;
};

} // namespace vantorel::notes
