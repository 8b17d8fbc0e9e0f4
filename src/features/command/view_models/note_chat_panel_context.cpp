/*
 * Gives a chat its background knowledge: the note or PDF it is about, plus the notes and canvases
 * the note links to. The inputs select a context type, the matching loader fills the members,
 * preamble() turns them into text, and that text is stored in the conversation memory as an
 * opening exchange. A change of inputs runs this whole path, while refreshBeforeNoteQuestion()
 * repeats only the part that depends on live note content. The coroutines that touch members after
 * waiting hold a QPointer to this object and stop once it is null.
 */
#include "features/command/view_models/note_chat_panel_context.h"

#include "common/ai_services/conversation_memory.h"
#include "common/services/signed_in_user.h"
#include "core/delta/note_embeds.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/canvas/repositories/canvas_repository.h"
#include "features/command/services/canvas_scene_summary.h"
#include "features/command/services/chat_context_texts.h"
#include "features/command/services/note_chat_preambles.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/view_models/note_live_content_provider.h"
#include "features/pdfviewer/repositories/pdf_vector_repository.h"

#include <QPointer>
#include <QSet>

namespace vantorel::command {

namespace {

using common::ai::ChatMessage;
using common::ai::ConversationMemory;

// Collects the ids behind one kind of embed, in order of first appearance. Links to n1, n2 and n1
// again give n1, n2, so a target linked twice is fetched once.
QStringList linkIds(const QJsonArray& ops, const QString& key)
{
    QStringList ids;
    QSet<QString> seen;
    const auto add = [&](const QString& id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    for (const QJsonValue& op : ops) {
        const QJsonValue insert = op.toObject().value(QStringLiteral("insert"));
        // Plain text has a string as its insert and is passed over here, as are embeds of another
        // kind.
        if (!insert.isObject() || !insert.toObject().contains(key))
            continue;
        const QJsonValue value = insert.toObject().value(key);
        // A link's value comes in two shapes: an encoded string that has to be decoded, or an
        // object with the id as a string field. Values of another shape add nothing.
        if (value.isString()) {
            const note_embeds::LinkValue link = note_embeds::decodeLinkValue(value.toString());
            if (link.id && !link.id->isEmpty())
                add(*link.id);
        } else if (value.isObject()) {
            const QJsonValue id = value.toObject().value(QStringLiteral("id"));
            if (id.isString())
                add(id.toString());
        }
    }
    return ids;
}

// Recognises an exchange written by setBasicContext() by its fixed input text, so both must go on
// using the same constant.
bool isPreambleInput(const ChatMessage& message)
{
    return message.role == ChatMessage::Role::Human && message.text == preamble::kContextLoadedInput;
}

} // namespace

NoteChatPanelContext::NoteChatPanelContext(state::ProviderContainer& container, Inputs inputs, MemorySource memory, QObject* parent)
    : QObject(parent), container_(container), inputs_(std::move(inputs)), memory_(std::move(memory))
{
    // Only the type is chosen here; nothing is fetched until loadCurrentContext() is called or the
    // inputs change.
    initializeContext();
}

void NoteChatPanelContext::initializeContext()
{
    // A note takes precedence when both ids are present, and contextId() follows the same order.
    contextType_ = inputs_.noteId ? ContextType::note : inputs_.pdfId ? ContextType::pdf : ContextType::none;
}

// The prefix keeps the kinds apart: note 7 gives "note:7" and PDF 7 gives "pdf:7", so moving from
// one to the other counts as a change.
QString NoteChatPanelContext::contextId(const std::optional<QString>& noteId, const std::optional<QString>& pdfId)
{
    if (noteId)
        return QStringLiteral("note:") + *noteId;
    if (pdfId)
        return QStringLiteral("pdf:") + *pdfId;
    return QStringLiteral("none");
}

QString NoteChatPanelContext::contextDisplayName() const
{
    // The type is known before the data arrives, hence the placeholder while the note or PDF is
    // still being fetched.
    switch (contextType_) {
    case ContextType::note:
        return currentNote_ ? currentNote_->title : QStringLiteral("Loading...");
    case ContextType::pdf:
        return currentPdfInfo_ ? pdfviewer::pdfDocumentFileName(*currentPdfInfo_) : QStringLiteral("Loading...");
    case ContextType::none:
        break;
    }
    return QStringLiteral("No Context");
}

// Failures are logged and not passed on, so callers carry on with whatever was loaded before the
// error.
QCoro::Task<> NoteChatPanelContext::loadCurrentContext()
{
    std::exception_ptr failure;
    try {
        if (contextType_ == ContextType::note && inputs_.noteId)
            co_await loadNoteContext();
        else if (contextType_ == ContextType::pdf && inputs_.pdfId)
            co_await loadPdfContext();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        vlog::error("❌ Error loading current context: ", messageOf(failure));
}

QCoro::Task<> NoteChatPanelContext::loadNoteContext()
{
    if (!inputs_.noteId)
        co_return;
    const QPointer<NoteChatPanelContext> self(this);
    const QString noteId = *inputs_.noteId;
    const std::shared_ptr<notes::NoteRepository> repository = container_.read(notes::noteRepository);
    notes::NoteModel note = co_await repository->getNote(noteId);
    if (!self)
        co_return;
    // Must be set before the linked items are loaded, because loadLinked() returns at once without
    // a current note.
    currentNote_ = std::move(note);
    currentPdfInfo_.reset();
    // Live content, when there is some, is used in place of the stored text. Otherwise the member
    // is reset, so that the previous note's live content is not taken for this one's.
    if (std::optional<QJsonArray> live = container_.read(notes::noteLiveContentProvider(noteId)))
        liveNoteDelta_ = std::move(live);
    else
        liveNoteDelta_.reset();
    vlog::info("🔄 Loaded note: ", currentNote_->title);
    co_await loadLinkedCanvasesFromCurrentNote();
    if (!self)
        co_return;
    co_await loadLinkedNotesFromCurrentNote();
}

QCoro::Task<> NoteChatPanelContext::loadPdfContext()
{
    const QPointer<NoteChatPanelContext> self(this);
    const QString userId = container_.read(common::signedInUserIdProvider);
    // Documents are looked up among the signed-in user's own, so without a user there is nothing
    // to search.
    if (userId.isEmpty() || !inputs_.pdfId)
        co_return;
    const QString pdfId = *inputs_.pdfId;
    const std::shared_ptr<pdfviewer::PdfVectorRepository> repository = container_.read(pdfviewer::pdfVectorRepositoryProvider);
    const QList<pdfviewer::PdfDocumentRow> rows = co_await repository->getUserPdfs(userId);
    if (!self)
        co_return;
    pdfviewer::PdfDocumentRow found;
    // The repository is asked for the user's whole list, and the first row with the wanted id is
    // taken.
    for (const pdfviewer::PdfDocumentRow& row : rows) {
        if (pdfviewer::pdfDocumentId(row) == pdfId) {
            found = row;
            break;
        }
    }
    if (!found.isEmpty()) {
        currentPdfInfo_ = found;
        currentNote_.reset();
    }
    const QString name = found.value(QStringLiteral("file_name")).toString();
    vlog::info("🔄 Loaded PDF: ", found.contains(QStringLiteral("file_name")) ? name : QStringLiteral("Unknown"));
}

QCoro::Task<> NoteChatPanelContext::loadLinkedCanvasesFromCurrentNote() { return loadLinked(true); }

QCoro::Task<> NoteChatPanelContext::loadLinkedNotesFromCurrentNote() { return loadLinked(false); }

// Shared loader for both kinds of link. Results gather in a local list that replaces the member
// only at the end, so an error or an early return leaves the earlier list whole.
QCoro::Task<> NoteChatPanelContext::loadLinked(bool canvases)
{
    if (!currentNote_)
        co_return;
    const QPointer<NoteChatPanelContext> self(this);
    std::exception_ptr failure;
    try {
        // Links are read from the live content if present, so one just added to the note is found
        // before the stored note has it.
        const QJsonArray source = liveNoteDelta_ ? *liveNoteDelta_ : currentNote_->content;
        const QStringList ids = canvases ? extractCanvasIdsFromDelta(source) : extractNoteIdsFromDelta(source);
        if (canvases) {
            QList<canvas::CanvasModel> found;
            const std::shared_ptr<canvas::CanvasRepository> repository = container_.read(canvas::canvasRepositoryProvider);
            for (const QString& id : ids) {
                // An exception here ends the whole canvas load, whereas a canvas that comes back
                // empty is merely left out.
                std::optional<canvas::CanvasModel> canvas = co_await repository->getCanvas(id);
                if (!self)
                    co_return;
                if (canvas)
                    found.append(std::move(*canvas));
            }
            linkedCanvases_ = std::move(found);
        } else {
            QList<notes::NoteModel> found;
            const std::shared_ptr<notes::NoteRepository> repository = container_.read(notes::noteRepository);
            for (const QString& id : ids) {
                std::optional<notes::NoteModel> note;
                // The inner try limits a failure to one note: if the second of three throws, the
                // first and third are still kept.
                try {
                    note = co_await repository->getNote(id);
                } catch (...) {
                    // A linked note that is gone or unreadable is left out.
                }
                if (!self)
                    co_return;
                if (note)
                    found.append(std::move(*note));
            }
            linkedNotes_ = std::move(found);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        vlog::error(canvases ? "Error loading linked canvases: " : "Error loading linked notes: ", messageOf(failure));
}

QStringList NoteChatPanelContext::extractNoteIdsFromDelta(const QJsonArray& ops) { return linkIds(ops, note_embeds::kNoteLink); }

QStringList NoteChatPanelContext::extractCanvasIdsFromDelta(const QJsonArray& ops) { return linkIds(ops, note_embeds::kCanvasLink); }

QString NoteChatPanelContext::extractPlainTextFromNote() const
{
    if (!currentNote_)
        return {};
    // The text is absent when the operations cannot be read; that is logged and an empty string
    // returned, so the preamble is still built, only without the note's body.
    const std::optional<QString> text = chat_text::tryPlainTextOfDelta(liveNoteDelta_ ? *liveNoteDelta_ : currentNote_->content);
    if (!text)
        vlog::error("Error extracting plain text: ", QStringLiteral("an operation is not a map"));
    return text.value_or(QString());
}

// Builds the text that tells the model what the chat is about. An empty result means the note or
// PDF has not been loaded, which differs from having no context, where the general preamble is
// used.
QString NoteChatPanelContext::preamble() const
{
    switch (contextType_) {
    case ContextType::note: {
        if (!currentNote_)
            return {};
        QList<preamble::LinkedItem> notes;
        // Linked notes give their stored content; live content is held for the current note only.
        for (const notes::NoteModel& note : linkedNotes_)
            notes.append({note.title, chat_text::plainTextOfDelta(note.content)});
        QList<preamble::LinkedItem> diagrams;
        for (const canvas::CanvasModel& canvas : linkedCanvases_)
            diagrams.append({canvas.title, summarizeExcalidraw(canvas)});
        return preamble::notePreamble(currentNote_->title, extractPlainTextFromNote(), notes, diagrams);
    }
    case ContextType::pdf:
        return currentPdfInfo_ ? preamble::pdfPreamble(pdfviewer::pdfDocumentFileName(*currentPdfInfo_)) : QString();
    case ContextType::none:
        break;
    }
    return preamble::generalPreamble();
}

void NoteChatPanelContext::setBasicContext(ConversationMemory& memory) const
{
    const QString text = preamble();
    // Nothing is saved for an empty preamble, so memory gets no exchange with a blank answer while
    // the context is missing.
    if (!text.isEmpty())
        memory.saveContext({{QStringLiteral("input"), preamble::kContextLoadedInput}}, {{QStringLiteral("output"), text}});
}

// Rebuilds the memory with the current preamble first and the earlier conversation after it.
void NoteChatPanelContext::updateContextInMemory(ConversationMemory& memory) const
{
    if (contextType_ == ContextType::none)
        return;
    // The history has to be copied before the next line replaces the memory it comes from.
    const common::ai::Prompt history = memory.history();
    memory = ConversationMemory();
    setBasicContext(memory);
    // The conversation goes back two messages at a time, without the preamble
    // exchanges written before: the fresh one stands for them.
    for (qsizetype i = 0; i + 1 < history.size(); i += 2) {
        if (isPreambleInput(history[i]))
            continue;
        memory.saveContext({{QStringLiteral("input"), history[i].text}}, {{QStringLiteral("output"), history[i + 1].text}});
    }
    vlog::info("Memory updated with new context: ", contextDisplayName());
}

// Reloads only when the context id differs. The old id must be taken before inputs_ is
// overwritten, and the new inputs must be in place before the handler reads them.
void NoteChatPanelContext::setInputs(Inputs inputs)
{
    const QString before = contextId(inputs_.noteId, inputs_.pdfId);
    inputs_ = std::move(inputs);
    const QString after = contextId(inputs_.noteId, inputs_.pdfId);
    if (before == after)
        return;
    vlog::info("Context changed from ", before, " to ", after);
    handleContextChanged();
}

QCoro::Task<> NoteChatPanelContext::handleContextChanged()
{
    const QPointer<NoteChatPanelContext> self(this);
    // The type comes first because loadCurrentContext() picks its loader by it.
    initializeContext();
    co_await loadCurrentContext();
    if (!self)
        co_return;
    // The memory is asked for only after loading, so the one in use at that moment is updated.
    // Both a missing source and a null result are allowed, and the update is then skipped.
    if (ConversationMemory* memory = memory_ ? memory_() : nullptr)
        updateContextInMemory(*memory);
    // Sent after the members and memory are updated, so listeners see the new context; it is sent
    // even if loading failed.
    emit contextChanged();
    vlog::info("Context updated for: ", contextDisplayName());
}

// Brings the memory in line with the note as it is being edited, before a question is put. Without
// live content everything stays as it was. The note is not fetched again and contextChanged() is
// not emitted.
QCoro::Task<> NoteChatPanelContext::refreshBeforeNoteQuestion()
{
    if (contextType_ != ContextType::note || !inputs_.noteId)
        co_return;
    const QPointer<NoteChatPanelContext> self(this);
    std::optional<QJsonArray> live = container_.read(notes::noteLiveContentProvider(*inputs_.noteId));
    if (!live)
        co_return;
    // Stored before the two loads below, which take their link ids from it.
    liveNoteDelta_ = std::move(live);
    co_await loadLinkedCanvasesFromCurrentNote();
    if (!self)
        co_return;
    co_await loadLinkedNotesFromCurrentNote();
    if (!self)
        co_return;
    if (ConversationMemory* memory = memory_ ? memory_() : nullptr)
        updateContextInMemory(*memory);
}

// Finds passages of the open PDF that resemble the question. Outside a PDF context the list is
// empty; a failed search is not caught here and reaches the caller.
QCoro::Task<QList<QJsonObject>> NoteChatPanelContext::searchPdfPassages(QString question)
{
    if (!isPdfContext())
        co_return {};
    const std::shared_ptr<pdfviewer::PdfVectorRepository> repository = container_.read(pdfviewer::pdfVectorRepositoryProvider);
    co_return co_await repository->searchSimilarContent(*inputs_.pdfId, question);
}

} // namespace vantorel::command
