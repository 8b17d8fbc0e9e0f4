/*
 * Builds a fixed-form list of the notes behind an answer and lets the user look into each one
 * without losing the list. The constructor lays out the whole dialog at once from the response it
 * is given, calling noteCard() for each note, and nothing is refreshed afterwards. A click on a
 * card starts a detached task that shows the preview with the container kept in container_. show()
 * is the awaitable way in: it creates the dialog and finishes once dialogAnswer() does.
 */
#include "features/command/views/chat/note_references_dialog.h"

#include "common/theme/app_theme.h"
#include "common/widgets/clamped_label.h"
#include "core/async/detached.h"
#include "features/command/views/chat/chat_dialog_frame.h"
#include "features/notes/views/widgets/note_preview_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;

NoteReferencesDialog::NoteReferencesDialog(state::ProviderContainer& container, notes::ChatResponseWithNotes response,
                                           QWidget* parent)
    : AppDialog(parent), container_(container)
{
    const QString title = QStringLiteral("Referenced Notes (%1)").arg(response.notes.size());
    QVBoxLayout* column = buildChatDialogFrame(this, {QSize(500, 600), Qt::white, colors::grey900, colors::grey300,
                                                      icons::material::description, colors::blue, title,
                                                      QStringLiteral("noteReferencesDialog")});
    QVBoxLayout* rows = addScrollingList(column, QStringLiteral("noteReferencesList"), Qt::white, 12);
    rows->setContentsMargins(20, 16, 20, 16);
    for (const notes::NoteReference& note : response.notes)
        rows->addWidget(noteCard(note));
    // The stretch takes the spare height, so a few cards stay together at the top instead of
    // spreading over the list.
    rows->addStretch();
}

QWidget* NoteReferencesDialog::noteCard(const notes::NoteReference& note)
{
    // The note is captured by value because the response is a constructor parameter and is gone by
    // the time a card is clicked.
    const SourceCard card = sourceCard([this, note] {
        // The preview opens over this dialog, which stays open; it belongs to
        // the window below, so that it takes that window's size.
        QWidget* owner = parentWidget() ? parentWidget() : this;
        // The task carries the container, its own note and a guarded pointer instead of this
        // dialog. If the owner is destroyed before the task runs, the pointer reads null and no
        // preview opens.
        async::runDetached([&container = container_, note, owner = QPointer<QWidget>(owner)]() -> QCoro::Task<> {
            if (owner)
                co_await notes::NotePreviewDialog::show(container, note, owner.data());
        }, "note preview");
    }, QStringLiteral("noteReferenceCard"), icons::material::description, 18, 6);
    auto* title = clampedText(note.title, 2, 14, colors::blue, true);
    title->setObjectName(QStringLiteral("noteReferenceTitle"));
    card.text->addWidget(title);
    auto* likes = new QHBoxLayout;
    likes->setSpacing(4);
    auto* heart = new QLabel;
    icons::setLabelIcon(heart, icons::material::favorite, 14, colors::red);
    likes->addWidget(heart);
    auto* count = new QLabel(QStringLiteral("%1 likes").arg(note.likesCount));
    count->setObjectName(QStringLiteral("noteReferenceLikes"));
    count->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent; border: none;").arg(colors::grey700.name()));
    likes->addWidget(count);
    likes->addStretch();
    card.text->addLayout(likes);
    return card.card;
}

QCoro::Task<> NoteReferencesDialog::show(state::ProviderContainer& container, notes::ChatResponseWithNotes response, QWidget* parent)
{
    auto* dialog = new NoteReferencesDialog(container, std::move(response), parent);
    co_await common::dialogAnswer(dialog);
}

} // namespace vantorel::command
