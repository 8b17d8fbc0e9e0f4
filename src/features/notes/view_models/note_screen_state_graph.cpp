// The graph view's state: turning it on and off, loading the related notes,
// and opening what the graph picked.

#include "features/notes/view_models/note_screen_state.h"

#include "common/rich_text/rich_text_controller.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/pdfviewer/models/pdf_document_row.h"

#include <algorithm>

namespace vantorel::notes {

QCoro::Task<> NoteScreenState::toggleGraphView()
{
    QPointer<NoteScreenState> self(this);
    co_await saveBeforeMovingOn();
    if (!self)
        co_return;
    if (selectedCanvasIndex_ != -1) {
        co_await leaveOpenCanvas(std::chrono::milliseconds(50));
        if (!self)
            co_return;
    }
    isGraphView_ = !isGraphView_;
    showPdfViewer_ = false;
    selectedPdfId_.reset();
    if (selectedNoteIndex_ != -1) {
        // Saved above: the document left is queued once more only if it changed since.
        leaveOpenNote();
        clearOpenNote();
    }
    if (isGraphView_)
        reloadGraphData();
    notify();
}

void NoteScreenState::reloadGraphData()
{
    const quint64 sequence = ++graphSequence_;
    graphData_.status = GraphData::Status::loading;
    graphData_.error.clear();
    emit graphLoadChanged();
    async::runDetached([self = QPointer<NoteScreenState>(this), sequence]() -> QCoro::Task<> {
        if (!self)
            co_return;
        GraphData next;
        try {
            next.notes = co_await self->getRelatedNotes();
            next.status = GraphData::Status::ready;
        } catch (...) {
            next.status = GraphData::Status::failed;
            next.error = messageOf(std::current_exception());
            vlog::warn("Error loading related notes: ", next.error);
        }
        // A later load (the graph turned on again, a deletion) has the say.
        if (!self || sequence != self->graphSequence_)
            co_return;
        self->graphData_ = std::move(next);
        emit self->graphLoadChanged();
    }, "loading the related notes");
}

GraphInputs NoteScreenState::graphInputs() const
{
    return GraphInputs{graphData_.notes, lists_.allAccessibleCanvases, lists_.pdfDocuments, tagsOfNotes()};
}

QCoro::Task<> NoteScreenState::openGraphItem(QString itemId, QString type)
{
    if (type == QStringLiteral("note")) {
        const auto picked = std::find_if(graphData_.notes.begin(), graphData_.notes.end(),
                                         [&](const NoteModel& n) { return n.id == itemId; });
        if (picked == graphData_.notes.end())
            co_return;
        const NoteModel note = *picked;
        const int index = indexOfNote(itemId);
        if (index < 0) {
            // Another user's note: opened by id, with that way's read-only rule.
            co_await navigateToNote(itemId);
            co_return;
        }
        const std::optional<QString> uid = currentUserId();
        if (!uid)
            co_return;
        if (selectedNoteIndex_ != -1)
            leaveOpenNote();
        Delta content;
        try {
            content = Delta::fromJson(note.content);
        } catch (const std::exception& e) {
            vlog::warn("Unreadable note content: ", e.what());
        }
        isGraphView_ = false;
        openAt(index, content,
               opensReadOnly(notes_[index], *uid, noteForkStates_.get(itemId), OpenRule::sidebar));
        emit noteOpened();
        notify();
        co_return;
    }
    if (type == QStringLiteral("canvas")) {
        // A canvas of another user is not among the user's: nothing opens and the graph stays.
        const auto listed = std::find_if(lists_.canvases.begin(), lists_.canvases.end(),
                                         [&](const canvas::CanvasModel& c) { return c.id == itemId; });
        if (listed == lists_.canvases.end())
            co_return;
        co_await selectCanvas(int(listed - lists_.canvases.begin()));
        co_return;
    }
    if (type == QStringLiteral("pdf")) {
        const std::optional<pdfviewer::PdfDocumentRow> listed = pdfRow(itemId);
        if (!listed)
            co_return;
        isGraphView_ = false;
        co_await navigateToPdf(*listed);
    }
}

} // namespace vantorel::notes
