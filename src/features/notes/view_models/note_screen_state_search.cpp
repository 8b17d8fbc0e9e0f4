// The note search overlay's state: its flag, its text and results, and the
// search over every readable note.

#include "features/notes/view_models/note_screen_state.h"

#include "core/delta/delta.h"
#include "core/log.h"
#include "features/notes/repositories/note_repository.h"

namespace vantorel::notes {

namespace {

// The note's text as a reader sees it: the inserted text without embeds.
// Operation keys, attributes and embed values (image and link addresses) are
// not part of it, so a query such as "insert" finds only notes that say it.
QString plainTextOf(const QJsonArray& content)
{
    try {
        return Delta::fromJson(content).plainText(Delta::EmbedText::Omit);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void NoteScreenState::toggleSearch()
{
    isSearchVisible_ = !isSearchVisible_;
    emit searchVisibilityChanged(isSearchVisible_);
}

QCoro::Task<> NoteScreenState::searchTextChanged(QString text)
{
    QPointer<NoteScreenState> self(this);
    searchQuery_ = text;
    // Every text counts once: an answer that arrives after a later text was
    // typed (or the field was emptied) is dropped.
    const quint64 sequence = ++searchSequence_;
    if (text.isEmpty()) {
        searchResults_.clear();
        emit searchResultsChanged();
        co_return;
    }
    QList<NoteModel> found;
    try {
        found = co_await searchNotes(text);
    } catch (const std::exception& e) {
        // The results stay as they were.
        vlog::warn("Error searching notes: ", e.what());
        co_return;
    }
    if (!self || sequence != searchSequence_)
        co_return;
    searchResults_ = std::move(found);
    emit searchResultsChanged();
}

QCoro::Task<QList<NoteModel>> NoteScreenState::searchNotes(QString query)
{
    requireUserId();
    std::shared_ptr<NoteRepository> repo = noteRepo_;
    const QList<NoteModel> readable = co_await repo->fetchAllAccessibleNotes();
    const QString wanted = query.toLower();
    QList<NoteModel> kept;
    for (const NoteModel& note : readable)
        if (note.title.toLower().contains(wanted) || plainTextOf(note.content).toLower().contains(wanted))
            kept.append(note);
    co_return kept;
}

} // namespace vantorel::notes
