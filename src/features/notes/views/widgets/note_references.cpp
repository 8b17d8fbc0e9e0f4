/*
 * Turns note references into the cards of a side panel. Each card carries its own callback that
 * starts the preview as a detached task, and the panel is handed a function that watches a
 * creator's profile and passes each value on through authorOf. The container is captured by
 * reference throughout, so it has to outlive the panel.
 */
#include "features/notes/views/widgets/note_references.h"

#include "common/sources/note_references_panel.h"
#include "common/widgets/user_avatar.h"
#include "core/async/detached.h"
#include "features/notes/views/merge/profile_watch.h"
#include "features/notes/views/widgets/note_preview_dialog.h"

namespace vantorel::notes {

namespace {

common::NoteAuthor authorOf(const merge::ProfileValue& value)
{
    // A profile that is present wins over an error, so the name stays when both are set; with
    // neither, the default NoteAuthor is returned.
    if (const users::UserProfileModel* profile = value.valueOrNull())
        return {.loading = false, .name = profile->userName,
                .picture = common::avatarPicture(profile->avatarUrl, profile->hasAvatar)};
    if (value.hasError())
        return {.loading = false, .failed = true};
    return {};
}

} // namespace

common::NoteReferencesPanel* noteReferencesPanel(state::ProviderContainer& container, QList<NoteReference> references,
                                                 std::function<void()> onClose, QWidget* parent)
{
    QList<common::ReferencedNote> notes;
    for (const NoteReference& reference : references) {
        // The reference is copied into the callback because the loop variable is gone by the time
        // a card is clicked.
        const auto open = [&container, reference](QWidget* from) {
            async::runDetached([&container, reference, from]() { return NotePreviewDialog::show(container, reference, from); },
                               "note preview");
        };
        notes.append({reference.title, reference.content, reference.creatorId, reference.createdAt, reference.likesCount, open});
    }
    const auto watchAuthor = [&container](const QString& creatorId, QWidget* owner,
                                          std::function<void(const common::NoteAuthor&)> show) {
        merge::watchProfile(container, creatorId, owner,
                            [show = std::move(show)](const merge::ProfileValue& value) { show(authorOf(value)); });
    };
    return new common::NoteReferencesPanel(std::move(notes), watchAuthor, std::move(onClose), parent);
}

} // namespace vantorel::notes
