#pragma once

#include "common/widgets/app_dialog.h"
#include "features/notes/view_models/note_view_model.h"

#include <QCoroTask>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// "Referenced Notes (N)" (500 by 600): one card per note an answer used (title,
// a red heart and "N likes"). A card opens NotePreviewDialog over this
// dialog, which stays open.
class NoteReferencesDialog : public common::AppDialog {
    Q_OBJECT
public:
    NoteReferencesDialog(state::ProviderContainer& container, notes::ChatResponseWithNotes response, QWidget* parent);

    static QCoro::Task<> show(state::ProviderContainer& container, notes::ChatResponseWithNotes response, QWidget* parent);

private:
    QWidget* noteCard(const notes::NoteReference& note);

    state::ProviderContainer& container_;
};

} // namespace vantorel::command
