#pragma once

#include "features/notes/models/note_model.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

// The column of small round buttons at the lower right of an open note. For
// a shared note: the open merge requests with their count (its creator only,
// while one is open), a new merge request, the comments, the history and the
// author's donation dialog; for every note the AI chat while its panel is
// closed. Each button is named by its tag and only emits what was asked.
class NoteFloatingActions : public QWidget {
    Q_OBJECT
public:
    explicit NoteFloatingActions(state::ProviderContainer& container, QWidget* parent = nullptr);

    // The open note (none hides every button) and the signed-in user.
    void setNote(const std::optional<NoteModel>& note, const QString& userId);
    // The AI chat button shows only while the chat panel is closed.
    void setChatPanelOpen(bool open);
    bool isChatPanelOpen() const { return chatPanelOpen_; }
    // The number of open requests the badge shows (0: no badge, no button).
    int openRequestCount() const { return openCount_; }

signals:
    void mergeListRequested();
    void mergeRequestRequested();
    void commentsRequested();
    void historyRequested();
    void donationRequested();
    void startChatRequested();
    // The buttons shown changed (the column's size with them).
    void layoutChanged();

private:
    QToolButton* addButton(const QString& tag, const QString& tooltip, const QIcon& icon);
    void watchRequests(const std::optional<QString>& noteId);
    void refresh();

    state::ProviderContainer& container_;
    std::optional<NoteModel> note_;
    QString userId_;
    bool chatPanelOpen_ = false;
    int openCount_ = 0;
    std::optional<QString> watchedNoteId_;
    QPointer<QObject> watch_; // owns the subscription to the watched note's requests

    QToolButton* mergeList_;
    QLabel* badge_;
    QToolButton* mergeRequest_;
    QToolButton* comments_;
    QToolButton* history_;
    QToolButton* donation_;
    QToolButton* startChat_;
};

} // namespace vantorel::notes
