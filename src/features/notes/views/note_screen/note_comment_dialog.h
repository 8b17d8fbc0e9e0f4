#pragma once

#include <QString>

class QWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::common {
class AppDialog;
}

namespace vantorel::notes {

struct NoteModel;

// The comments of a note in the shared dialog frame: a light card of 60 % of
// the window's width and 70 % of its height under a "Comments" header with a
// close button, holding the note's comment thread. Opened without waiting;
// it deletes itself when closed.
common::AppDialog* showNoteCommentDialog(QWidget* parent, state::ProviderContainer& container, const NoteModel& note,
                                         const QString& currentUserId);

} // namespace vantorel::notes
