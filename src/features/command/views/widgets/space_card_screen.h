#pragma once

#include "common/widgets/app_dialog.h"
#include "features/command/views/widgets/space_widgets.h"

#include <QString>

class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

struct SpaceModel;

// The details of one space, live: title, owner, creation time, category,
// visibility (the members of a members-only space behind its badge), the
// description and the stored files, each opened on request. The owner edits
// the space from here.
class SpaceCardScreen : public common::AppDialog {
    Q_OBJECT
public:
    SpaceCardScreen(state::ProviderContainer& container, QWidget* parent, QString spaceId);

    QCoro::Task<> editAndRefresh();
    void showMembersDialog();

signals:
    void rebuilt();

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildDetails(const SpaceModel& space);
    QWidget* buildOwner(const QString& ownerId, QWidget* owner);
    QWidget* buildFiles(const SpaceModel& space, QWidget* owner);

    state::ProviderContainer& container_;
    QString spaceId_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    CoalescedCall rebuildLater_;
};

} // namespace vantorel::command
