#pragma once

#include "features/canvas/models/canvas_model.h"
#include "features/command/models/llm_chat_message_model.h"
#include "features/notes/models/note_model.h"
#include "features/pdfviewer/models/pdf_document_row.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::common::ai {
class ConversationMemory;
}

namespace vantorel::command {

// What the chat panel beside the note editor answers over: the open note with
// its text as on screen, the notes and canvases it links to, or the open PDF,
// or nothing. It loads them from the notes library, the canvases and the PDF
// library, and writes the matching preamble as the first exchange of the
// panel's conversation memory. The panel owns it for its whole life;
// everything after an await checks that it still exists.
class NoteChatPanelContext : public QObject {
    Q_OBJECT
public:
    // The ids the notes screen hands the panel.
    struct Inputs {
        std::optional<QString> noteId;
        std::optional<QString> pdfId;
    };
    // The panel's conversation memory as it is now: chat start-up makes it
    // (none before), a new chat or room replaces it.
    using MemorySource = std::function<common::ai::ConversationMemory*()>;

    NoteChatPanelContext(state::ProviderContainer& container, Inputs inputs, MemorySource memory, QObject* parent = nullptr);

    const Inputs& inputs() const { return inputs_; }
    ContextType contextType() const { return contextType_; }
    const std::optional<notes::NoteModel>& currentNote() const { return currentNote_; }
    const std::optional<pdfviewer::PdfDocumentRow>& currentPdfInfo() const { return currentPdfInfo_; }
    const std::optional<QJsonArray>& liveNoteDelta() const { return liveNoteDelta_; }
    const QList<notes::NoteModel>& linkedNotes() const { return linkedNotes_; }
    const QList<canvas::CanvasModel>& linkedCanvases() const { return linkedCanvases_; }
    // Attached to a PDF: the PDF context with a PDF id.
    bool isPdfContext() const { return contextType_ == ContextType::pdf && inputs_.pdfId.has_value(); }

    // The context type from the inputs: a note id wins over a PDF id.
    void initializeContext();
    // "note:" + id, else "pdf:" + id, else "none": only to notice that the inputs changed.
    static QString contextId(const std::optional<QString>& noteId, const std::optional<QString>& pdfId);
    // For log lines: "No Context", the note's title or the PDF's file name, or "Loading...".
    QString contextDisplayName() const;

    // The note (with its links) or the PDF of the current context. Failures are logged, not raised.
    QCoro::Task<> loadCurrentContext();
    QCoro::Task<> loadNoteContext();
    QCoro::Task<> loadPdfContext();
    QCoro::Task<> loadLinkedCanvasesFromCurrentNote();
    QCoro::Task<> loadLinkedNotesFromCurrentNote();

    // Link ids of "noteLink" / "canvasLink" embeds, first-seen order, each once.
    static QStringList extractNoteIdsFromDelta(const QJsonArray& ops);
    static QStringList extractCanvasIdsFromDelta(const QJsonArray& ops);
    // The current note's live text, else its stored text (chat_text::plainTextOfDelta); "" without a note.
    QString extractPlainTextFromNote() const;

    // The preamble of the current context; "" for a note or PDF not loaded.
    QString preamble() const;
    // Appends the preamble exchange ("System: Context loaded", preamble) unless the preamble is empty.
    void setBasicContext(common::ai::ConversationMemory& memory) const;
    // The memory again with a fresh preamble first and the conversation after
    // it; the stale preamble exchanges are dropped. Nothing in context none.
    void updateContextInMemory(common::ai::ConversationMemory& memory) const;

    // The notes screen's new inputs: the context is reloaded (and the memory
    // rebuilt) only when the context id changed.
    void setInputs(Inputs inputs);
    QCoro::Task<> handleContextChanged();

    // Before a question in note context: the note's live content, when the
    // editor published any, with its links read again and the memory rebuilt
    // around it. Failures are ignored.
    QCoro::Task<> refreshBeforeNoteQuestion();

    // The attached PDF's passages most like the question (at most 5, maps with
    // "content" and "chunk_index"); none outside PDF context. Failures reach the caller.
    QCoro::Task<QList<QJsonObject>> searchPdfPassages(QString question);

signals:
    // The loaded context changed after the inputs did: the panel rebuilds.
    void contextChanged();

private:
    QCoro::Task<> loadLinked(bool canvases);

    state::ProviderContainer& container_;
    Inputs inputs_;
    MemorySource memory_;
    ContextType contextType_ = ContextType::none;
    std::optional<notes::NoteModel> currentNote_;
    std::optional<pdfviewer::PdfDocumentRow> currentPdfInfo_;
    std::optional<QJsonArray> liveNoteDelta_;
    QList<notes::NoteModel> linkedNotes_;
    QList<canvas::CanvasModel> linkedCanvases_;
};

} // namespace vantorel::command
