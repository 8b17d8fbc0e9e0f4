// The notes screen's link targets and the relations of the open note's links.

#include "features/notes/view_models/note_screen_state.h"

#include "common/rich_text/rich_text_controller.h"
#include "core/delta/note_embeds.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/canvas/repositories/canvas_repository.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"
#include "features/pdfviewer/repositories/pdf_vector_repository.h"

#include <QSet>

namespace vantorel::notes {

namespace {

// Reads one list into `into` unless it came in before; the first failure is
// kept in `failure`. `into` and `loaded` belong to `owner`: untouched once it has gone.
template <typename Owner, typename T, typename Read>
QCoro::Task<> readList(QPointer<Owner> owner, Read read, QList<T>& into, bool& loaded, std::exception_ptr& failure)
{
    if (loaded)
        co_return;
    std::optional<QList<T>> rows;
    try {
        rows = co_await read();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (owner && rows) {
        into = std::move(*rows);
        loaded = true;
    }
}

} // namespace

QCoro::Task<> NoteScreenState::loadLinkLists()
{
    QPointer<NoteScreenState> self(this);
    const std::optional<QString> uid = currentUserId();
    if (!uid)
        co_return;
    std::shared_ptr<canvas::CanvasRepository> canvases = container_.read(canvas::canvasRepositoryProvider);
    std::shared_ptr<pdfviewer::PdfVectorRepository> pdfs = container_.read(pdfviewer::pdfVectorRepositoryProvider);
    // Each list on its own: a failed read leaves the others, and only the
    // lists still missing are read again. The readers are named: g++ 12
    // mishandles a closure made inside the co_await's own expression.
    const auto readableNotes = [&] { return noteRepo_->fetchAllAccessibleNotes(); };
    const auto myCanvases = [&] { return canvases->fetchMyCanvases(*uid); };
    const auto readableCanvases = [&] { return canvases->fetchAllAccessibleCanvases(); };
    const auto myPdfs = [&] { return pdfs->getUserPdfs(*uid); };
    std::exception_ptr failure;
    co_await readList(self, readableNotes, lists_.allAccessibleNotes, listsLoaded_.readableNotes, failure);
    if (!self)
        co_return;
    co_await readList(self, myCanvases, lists_.canvases, listsLoaded_.canvases, failure);
    if (!self)
        co_return;
    co_await readList(self, readableCanvases, lists_.allAccessibleCanvases, listsLoaded_.readableCanvases, failure);
    if (!self)
        co_return;
    co_await readList(self, myPdfs, lists_.pdfDocuments, listsLoaded_.pdfs, failure);
    if (!self)
        co_return;
    if (failure) {
        const QString text = messageOf(failure);
        vlog::warn("Error loading link targets: ", text);
        emit linkListsFailed(QStringLiteral("링크 대상을 불러오지 못했습니다: ") + text);
    }
    notify();
}

bool NoteScreenState::hasLinkTargetsFor(const Delta& document) const
{
    // Links by id need no list; a legacy title and a PDF file name are looked up in one.
    for (const DeltaOp& op : document.ops()) {
        if (!op.isEmbed())
            continue;
        const QString type = op.embedType();
        if (type == note_embeds::kPdfLink && !listsLoaded_.pdfs)
            return false;
        if (type != note_embeds::kNoteLink && type != note_embeds::kCanvasLink)
            continue;
        if (!note_embeds::decodeLinkValue(op.embedValue().toString()).legacy)
            continue;
        if (type == note_embeds::kNoteLink ? !listsLoaded_.readableNotes
                                           : !(listsLoaded_.canvases && listsLoaded_.readableCanvases))
            return false;
    }
    return true;
}

QCoro::Task<> NoteScreenState::createNoteRelation(QString sourceId, QString targetId)
{
    QPointer<NoteScreenState> self(this);
    if (!isValidUuid(sourceId) || !isValidUuid(targetId)) {
        vlog::info("Skipping relation creation for non-UUID IDs: ", sourceId, " -> ", targetId);
        co_return;
    }
    const std::optional<QString> uid = currentUserId();
    if (!uid)
        co_return;
    NoteRelationModel relation;
    relation.sourceNoteId = sourceId;
    relation.targetNoteId = targetId;
    relation.creatorId = *uid;
    std::shared_ptr<NoteRepository> repo = noteRepo_;
    co_await repo->createNoteRelation(relation);
    if (!self)
        co_return;
    co_await loadNotes();
    if (self)
        co_await loadCurrentNoteRelations(sourceId);
}

QCoro::Task<> NoteScreenState::syncNoteRelations(QString noteId)
{
    QPointer<NoteScreenState> self(this);
    try {
        if (!controller_)
            co_return;
        const std::optional<QString> uid = currentUserId();
        if (!uid)
            throw Error(QStringLiteral("로그인이 필요합니다"), QStringLiteral("auth"));
        // The document that was just written, whatever opens meanwhile.
        const Delta document = controller_->toDelta();
        // Without its link targets a link by title or PDF name would look removed and lose its relation.
        if (!hasLinkTargetsFor(document)) {
            co_await loadLinkLists();
            if (!self)
                co_return;
            if (!hasLinkTargetsFor(document)) {
                vlog::warn("Skipping relation sync: link targets could not be loaded");
                co_return;
            }
        }
        QSet<QString> current;
        for (const auto& [id, kind] : extractLinksFromDocument(document, lists_))
            if (isValidUuid(id))
                current.insert(id);
        std::shared_ptr<NoteRepository> repo = noteRepo_;
        const QList<NoteRelationModel> existing = co_await repo->getRelationsNote(noteId, *uid);
        if (!self)
            co_return;
        QStringList gone;
        for (const NoteRelationModel& r : existing)
            if (r.sourceNoteId == noteId && !current.contains(r.targetNoteId) && !gone.contains(r.targetNoteId))
                gone.append(r.targetNoteId);
        for (const QString& target : gone) {
            try {
                co_await repo->deleteNoteRelation(*uid, noteId, target);
            } catch (const std::exception& e) {
                vlog::warn("Error deleting relation: ", e.what());
            }
            if (!self)
                co_return;
        }
        if (!gone.isEmpty()) {
            co_await loadNotes();
            if (!self)
                co_return;
            container_.invalidate(noteRelationsProvider(*uid));
            ++graphGeneration_;
            emit graphDataChanged();
        }
        vlog::info("DEBUG: Note relations synced successfully - deleted ", gone.size(), " relations");
    } catch (const std::exception& e) {
        vlog::warn("ERROR: syncing note relations: ", e.what());
    }
}

QCoro::Task<QList<NoteModel>> NoteScreenState::getRelatedNotes()
{
    QPointer<NoteScreenState> self(this);
    const QString uid = requireUserId();
    std::shared_ptr<NoteRepository> repo = noteRepo_;
    // The user's notes and links are read at once (the links' read is not one per note).
    QCoro::Task<QList<NoteRelationModel>> relationsRead = repo->getUserRelations(uid);
    QList<NoteModel> mine;
    QList<NoteRelationModel> relations;
    std::exception_ptr failure;
    try {
        mine = co_await repo->fetchMyNotes(uid);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        relations = co_await std::move(relationsRead); // awaited even after a failure: it uses the repository
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    QSet<QString> own;
    for (const NoteModel& n : mine)
        if (n.id)
            own.insert(*n.id);
    // The other ends of the links from or to the user's notes.
    QSet<QString> outside;
    for (const NoteRelationModel& r : relations) {
        if (!own.contains(r.sourceNoteId) && !own.contains(r.targetNoteId))
            continue;
        for (const QString& id : {r.sourceNoteId, r.targetNoteId})
            if (!own.contains(id))
                outside.insert(id);
    }
    // Of the other notes only those linked are read (and only those the user may read come back).
    QList<NoteModel> result = mine;
    if (!outside.isEmpty()) {
        QStringList ids(outside.begin(), outside.end());
        ids.sort();
        for (const NoteModel& n : co_await repo->fetchReadableNotes(ids))
            if (n.id && !own.contains(*n.id))
                result.append(n);
    }
    if (self) {
        if (const auto open = openNote(); open && open->id
            && std::none_of(result.begin(), result.end(), [&](const NoteModel& n) { return n.id == open->id; }))
            result.append(*open);
    }
    co_return result;
}

} // namespace vantorel::notes
