#pragma once

#include "features/notes/models/merge_request_model.h"
#include "features/notes/views/merge/merge_page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <optional>
#include <utility>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

// The merge requests of one note, grouped by day, filtered by requesting
// user. Request mode lists the open ones and its merge screen approves or
// rejects; history mode lists all and only shows. An approval comes back up
// as the page's result {"approved": true, "noteId": …}.
class MergeRequestListScreen : public merge::MergePage {
    Q_OBJECT
public:
    MergeRequestListScreen(state::ProviderContainer& container, QString noteId, bool isHistory,
                           QWidget* parent = nullptr);

    // "2 days ago", "1 hour ago", "just now" (a time in the future too).
    static QString timeAgo(const QDateTime& createdAt, const QDateTime& now);
    // Requests by local day ("MMM d, yyyy" in English), newest day first, list order within a day.
    static QList<std::pair<QString, QList<MergeRequestModel>>> groupByDate(const QList<MergeRequestModel>& requests);

    std::optional<QString> selectedUser() const { return selectedUser_; }
    bool isPanelOpen() const { return panelOpen_; }
    void setPanelOpen(bool open);
    void selectUser(std::optional<QString> userId);

private:
    void rebuild();
    QWidget* buildFilterBar(QWidget* parent);
    QWidget* buildUserDropdown(const QStringList& users, QWidget* parent);
    QWidget* buildMergeRequestCard(const MergeRequestModel& request, QWidget* parent);
    QString userName(const QString& userId) const;
    QCoro::Task<> openRequest(MergeRequestModel request);

    state::ProviderContainer& container_;
    QString noteId_;
    bool isHistory_;
    std::optional<QString> selectedUser_;
    bool panelOpen_ = false;
    QString search_;
    QWidget* content_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    bool rebuildQueued_ = false;
};

} // namespace vantorel::notes
