// The open note's live content (what the chat panel answers over) and its
// tags (what the graph shows): an edit only marks them stale, and each is
// made from the document when it is next read, so that a keystroke does no
// work over the whole note.

#include "features/notes/view_models/note_screen_state.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/utils/tag_utils.h"
#include "core/state/provider_container.h"
#include "features/notes/view_models/note_live_content_provider.h"

namespace vantorel::notes {

void NoteScreenState::showLiveContent(const QString& noteId)
{
    liveContentNoteId_ = noteId;
    container_.setState(noteLiveContentSourceProvider(noteId),
                        [c = QPointer<rich_text::RichTextController>(controller_)]() -> std::optional<QJsonArray> {
                            if (!c)
                                return std::nullopt;
                            return c->toDelta().toJson();
                        });
}

void NoteScreenState::markLiveContentStale(const QString& noteId)
{
    staleTagsOfOpenNote_ = noteId;
    if (liveContentNoteId_ != noteId)
        showLiveContent(noteId);
    else
        container_.invalidate(noteLiveContentProvider(noteId));
}

void NoteScreenState::keepLeftLiveContent()
{
    // The document is about to go: what it holds now stays the note's live
    // content and the source of its tags.
    if (!controller_ || (!liveContentNoteId_ && !staleTagsOfOpenNote_))
        return;
    const Delta left = controller_->toDelta();
    if (liveContentNoteId_)
        container_.setState(noteLiveContentSourceProvider(*liveContentNoteId_),
                            [left]() -> std::optional<QJsonArray> { return left.toJson(); });
    if (staleTagsOfOpenNote_)
        staleTagsOfLeftNotes_.insert(*staleTagsOfOpenNote_, left);
    liveContentNoteId_.reset();
    staleTagsOfOpenNote_.reset();
}

const QHash<QString, QStringList>& NoteScreenState::tagsOfNotes() const
{
    for (auto it = staleTagsOfLeftNotes_.cbegin(); it != staleTagsOfLeftNotes_.cend(); ++it)
        noteTags_.insert(it.key(), tag_utils::extractTagsFromDelta(it.value().toJson()));
    staleTagsOfLeftNotes_.clear();
    if (staleTagsOfOpenNote_ && controller_)
        noteTags_.insert(*staleTagsOfOpenNote_, tag_utils::extractTagsFromDelta(controller_->toDelta().toJson()));
    staleTagsOfOpenNote_.reset();
    return noteTags_;
}

} // namespace vantorel::notes
