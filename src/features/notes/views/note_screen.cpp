#include "features/notes/views/note_screen.h"

#include "common/widgets/placeholder_page.h"
#include "features/notes/views/active_note_save_callback.h"

#include <QVBoxLayout>

namespace vantorel::notes {

NoteScreen::NoteScreen(state::ProviderContainer&, bool flag, QWidget* parent) : QWidget(parent), flag_(flag)
{
    setObjectName(QStringLiteral("NoteScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new common::PlaceholderPage(QStringLiteral("Note"), this));
    publishNoteSaveCallback(this, [this] { return saveNoteWrapper(); });
}

NoteScreen::~NoteScreen()
{
    withdrawNoteSaveCallback(this);
}

QCoro::Task<> NoteScreen::saveNoteWrapper()
{
    // No note can be open yet: nothing to save.
    co_return;
}

} // namespace vantorel::notes
