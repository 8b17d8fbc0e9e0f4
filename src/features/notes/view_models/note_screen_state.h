#pragma once

#include "core/async/completion.h"
#include "core/async/debouncer.h"
#include "core/delta/delta.h"
#include "features/notes/models/folder_model.h"
#include "features/notes/models/note_model.h"
#include "features/notes/models/note_relation_model.h"
#include "features/notes/services/relation_graph.h"
#include "features/notes/services/note_link_targets.h"
#include "features/notes/services/tab_manager.h"
#include "features/notes/view_models/note_screen/note_edit_rules.h"
#include "features/notes/view_models/note_screen/note_save_queue.h"
#include "features/notes/view_models/note_screen/sidebar_moves.h"
#include "platform/file_dialogs/picked_file.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::rich_text {
class RichTextController;
}

namespace vantorel::notes {

class NoteImages;
class NoteRepository;
class TempNoteStore;

struct NoteScreenOptions {
    // A test shortens them.
    std::chrono::milliseconds tempSaveDelay{3000};
    std::chrono::milliseconds selectionSettleDelay{50};
};

// The state of the notes screen, without its widgets: the user's notes and
// folders, the tabs, the open note and its document (a controller the view
// shows in an editor), the link targets, the saving of notes and the
// temporary saves with their recovery.
//
// Saving runs one queue per note (NoteSaveQueue): a request takes a snapshot
// of that note's document and a pass writes it when it differs from the
// stored content and the user may write the note. Whatever leaves a note
// (another note, closing its tab) queues its snapshot first, so no note's
// text is dropped or written into another.
//
// Between saves the open note's content is kept in the preferences 3 s after
// the last change (and at once when the window goes inactive); a fresh
// screen offers back what a crash left there.
class NoteScreenState : public QObject {
    Q_OBJECT
public:
    explicit NoteScreenState(state::ProviderContainer& container, NoteScreenOptions options = {},
                             QObject* parent = nullptr);
    // Writes a temporary save still waiting for its timer: the text it holds
    // may be the only copy once the screen is gone.
    ~NoteScreenState() override;

    state::ProviderContainer& container() const { return container_; }
    const std::shared_ptr<NoteRepository>& repository() const { return noteRepo_; }

    // What the screen shows.
    const QList<NoteModel>& notes() const { return notes_; }
    const QList<FolderModel>& folders() const { return folders_; }
    int selectedNoteIndex() const { return selectedNoteIndex_; }
    std::optional<NoteModel> openNote() const;
    // The open note's document; an empty one while no note is open.
    rich_text::RichTextController* controller() const;
    TabManager& tabManager() { return tabManager_; }
    const QList<NoteRelationModel>& currentNoteRelations() const { return currentNoteRelations_; }
    QStringList noteTags(const QString& noteId) const { return tagsOfNotes().value(noteId); }
    NoteForkStates& noteForkStates() { return noteForkStates_; }
    const NoteLinkLists& linkLists() const { return lists_; }
    // The area shown in place of a note (graph, canvas, PDF: their views arrive later).
    bool isGraphView() const { return isGraphView_; }
    bool showsPdfViewer() const { return showPdfViewer_; }
    const std::optional<QString>& selectedPdfId() const { return selectedPdfId_; }
    int selectedCanvasIndex() const { return selectedCanvasIndex_; }
    bool isMergeRequestBarVisible() const { return isMergeRequestBarVisible_; }
    void hideMergeRequestBar() { isMergeRequestBarVisible_ = false; }
    bool hasTextSelection() const { return hasTextSelection_; }
    bool isSlashMenuVisible() const { return isSlashMenuVisible_; }
    void setSlashMenuVisible(bool visible) { isSlashMenuVisible_ = visible; }
    bool isItemDropdownVisible() const { return isItemDropdownVisible_; }
    void setItemDropdownVisible(bool visible) { isItemDropdownVisible_ = visible; }
    // A selection made with the mouse shows its toolbar at once, not after the settle delay.
    void selectionShownAtOnce();
    QString loadError() const { return loadError_; }
    // The start loads and the first recovery scan have run.
    bool isStarted() const { return started_; }
    // The id of the user whose notes are listed (empty before the first load).
    const QString& listedUserId() const { return currentUserId_; }
    std::optional<QString> currentUserId() const;
    QString requireUserId() const;

    // The start: the notes and folders (a failure is kept in loadError and
    // the start goes on), the link targets, the first recovery scan.
    QCoro::Task<> start();
    QCoro::Task<> loadNotes();
    QCoro::Task<> loadFolders();
    // Each list of link targets on its own; a failed one is reported by
    // linkListsFailed (retry: this again) and the others stay.
    QCoro::Task<> loadLinkLists();
    QCoro::Task<> loadCurrentNoteRelations(QString noteId);

    // Opening and the tabs.
    QCoro::Task<> selectNote(int index);
    QCoro::Task<> navigateToNote(QString noteId);
    QCoro::Task<> createNewNote();
    QCoro::Task<> tapTab(int index);
    void closeTab(int index);
    void syncStateFromTab();

    // Saving.
    QCoro::Task<> saveNote();
    // The route's exit hook and leaving the notes: the open note, if any.
    QCoro::Task<> saveOpenNote();
    // Saves the open note before the screen moves on; a failure (shown by the
    // save) does not stop the caller.
    QCoro::Task<> saveBeforeMovingOn();
    // A local picture the user inserted: only those go up to storage when the
    // note is saved, and only those the editor may read.
    void registerInsertedImage(const QString& path) { insertedImages_.insert(path); }
    bool isInsertedImage(const QString& path) const { return insertedImages_.contains(path); }

    // Temporary saves.
    void saveTempNoteImmediately();
    QCoro::Task<> checkAndRecoverTempSave();
    // Asks whether to restore the temporary save of a note (true), drop it
    // (false or no answer). The view sets it; without it nothing is offered.
    std::function<QCoro::Task<std::optional<bool>>(QString title, QDateTime savedAt)> askRecovery;

    // The window's life cycle: inactive or hidden writes the temporary save
    // and saves; active runs the recovery scan.
    void onApplicationStateChanged(Qt::ApplicationState state);

    // The sidebar's work (the view asks the user first).
    QCoro::Task<> deleteNote(QString noteId);
    QCoro::Task<> deleteFolder(QString folderId);
    QCoro::Task<> renameFolder(QString folderId, QString name);
    QCoro::Task<> createFolder(QString name, std::optional<QString> parentId);
    QCoro::Task<> dropOnTarget(QJsonObject payload, FolderTarget target);

    // Relations of the open note's links.
    QCoro::Task<> createNoteRelation(QString sourceId, QString targetId);
    QCoro::Task<> syncNoteRelations(QString noteId);
    QCoro::Task<QList<NoteModel>> getRelatedNotes();
    // Bumped whenever relations were deleted: the graph view reloads.
    int graphDataGeneration() const { return graphGeneration_; }

    // Collaboration on the open note: merge requests, sharing, likes
    // (note_screen_state_merge.cpp, note_screen_state_sharing.cpp).
    // The merge-request flow: the note goes into fork editing, the user names
    // the request (askMergeRequest), then two forks and the open request are
    // written and the editor shows the note's held content again.
    QCoro::Task<> startMergeRequest();
    // What the merge-request list returned: an approval reloads the notes and
    // reopens the merged note; anything else changes nothing.
    QCoro::Task<> applyMergeRequestListResult(QVariant result);
    // The creator's choice of sharing type for the open note (saved first).
    QCoro::Task<> changeSharingType(SharingType type);
    // The member strip: the open note's members chosen again (askMembers).
    QCoro::Task<> changeSharedMembers();
    // Toggles the user's like of the open note; the count is read back.
    QCoro::Task<> handleLike();
    // Whether the signed-in user created the open note.
    bool ownsOpenNote() const;
    // Asks for a merge request's {"title", "description"}; nothing when dismissed. The view sets it.
    std::function<QCoro::Task<std::optional<QVariantMap>>()> askMergeRequest;
    // Asks for a note's members from the selected ids (never the owner); nothing when dismissed. The view sets it.
    std::function<QCoro::Task<std::optional<QStringList>>(QStringList selected, QString ownerId)> askMembers;
    // Canvases (note_screen_state_canvas.cpp). A canvas is known by its id, or
    // by its creation time until its first store returns one: every store of
    // a canvas goes through the canvas view model's queue for it, so scenes
    // handed over before the id came back update the row the create made.
    // Every way of leaving the open canvas first takes the editor's last
    // scene, cleans the editor up and waits for the canvas's stores.
    const QList<canvas::CanvasModel>& canvases() const { return lists_.canvases; }
    std::optional<canvas::CanvasModel> openCanvas() const;
    // Where the canvas is listed now (by id, or by creation time before it has one); -1 when it is not.
    int indexOfCanvas(const canvas::CanvasModel& canvas) const;
    int pendingCanvasIndex() const { return pendingCanvasIndex_; }
    // The editor key of the canvas at `index` (made when first asked for): a
    // view shows one editor per key, and the same editor while the key stays.
    int excalidrawKey(int index);
    bool hasExcalidrawKey(const QString& keyId) const { return excalidrawKeys_.contains(keyId); }
    QCoro::Task<> loadCanvases();
    QCoro::Task<> selectCanvas(int index);
    // Leaves the open canvas (if any) for a note or the graph, then applies `then`.
    QCoro::Task<> cleanupExcalidrawBeforeTransition(std::function<void()> then);
    // The scene callback of the canvas editor.
    void updateCanvas(canvas::CanvasModel canvas);
    QCoro::Task<> saveCanvas(canvas::CanvasModel canvas);
    QCoro::Task<> createNewCanvas(QString title);
    // The view asked first. Each reports its outcome as a message.
    QCoro::Task<bool> deleteCanvas(int index);
    // True when the rename dialog may close.
    QCoro::Task<bool> renameCanvas(int index, QString name);
    // Leaving the notes: the open canvas's current scene stored (its editor stays).
    QCoro::Task<> storeOpenCanvas();
    // The open canvas's editor, installed by the view that shows it: hands the
    // editor's current scene to updateCanvas and (with `cleanUp`) cleans the
    // editor up; false when no live editor has this key.
    std::function<QCoro::Task<bool>(int key, bool cleanUp)> finishLiveCanvas;

    // PDF documents (note_screen_state_pdf.cpp).
    const QList<pdfviewer::PdfDocumentRow>& pdfDocuments() const { return lists_.pdfDocuments; }
    // The row shown in the main area; none when no PDF is open or its row is gone.
    std::optional<pdfviewer::PdfDocumentRow> openPdf() const;
    // The user's PDF row of that id; none when it is not listed.
    std::optional<pdfviewer::PdfDocumentRow> pdfRow(const QString& pdfId) const;
    QCoro::Task<> loadPdfDocuments();
    QCoro::Task<> navigateToPdf(pdfviewer::PdfDocumentRow row);
    // The import after the file was picked and the progress dialog shown:
    // parse, extract, store. Its end is the view model's state.
    QCoro::Task<> processPickedPdf(platform::PickedFile file);
    // The progress dialog's completion: the note saved, the rows read, the new PDF opened.
    QCoro::Task<> finishPdfImport(QString fileName);
    // The view asked first.
    QCoro::Task<> deletePdf(QString pdfId);
    // Search overlay and graph view.
    // The overlay's flag, its text and results: the text and results outlive
    // the overlay, so reopening it shows the last query.
    bool isSearchVisible() const { return isSearchVisible_; }
    void toggleSearch();
    const QString& searchQuery() const { return searchQuery_; }
    const QList<NoteModel>& searchResults() const { return searchResults_; }
    // The overlay's search callback: an empty text clears the results at once;
    // any other starts a search whose answer counts only while no later text
    // came (searches finish in any order).
    QCoro::Task<> searchTextChanged(QString text);
    // The readable notes, oldest first, whose title or plain text contains the
    // query, ignoring case.
    QCoro::Task<QList<NoteModel>> searchNotes(QString query);
    // Saves the open note, leaves a canvas, flips the graph; on, nothing else
    // stays open and the related notes load afresh.
    QCoro::Task<> toggleGraphView();
    struct GraphData {
        enum class Status { idle, loading, failed, ready };
        Status status = Status::idle;
        QList<NoteModel> notes;
        QString error;
    };
    const GraphData& graphData() const { return graphData_; }
    // Loads the related notes again (the graph is on, or a note was deleted while it is).
    void reloadGraphData();
    // What the graph draws: the related notes, readable canvases, the user's PDFs, the tags.
    GraphInputs graphInputs() const;
    // The graph's pick: "note", "canvas" or "pdf" with its id; other types do nothing.
    QCoro::Task<> openGraphItem(QString itemId, QString type);

signals:
    // The lists or what is open changed.
    void changed();
    void started();
    // The open note's document is another one now. A view that showed the
    // previous one may take it (setParent) to delete it after its editor;
    // otherwise the state deletes it later.
    void controllerReplaced(rich_text::RichTextController* previous);
    // The open note is about to be left: what is being edited outside the
    // document (a table cell) is written back now.
    void aboutToLeaveNote();
    // A note was opened by the user (a narrow window's drawer closes).
    void noteOpened();
    // The open note's content changed by an edit (before its live content is published).
    void contentChanged();
    // The open note's document was written as it stands.
    void noteSaved(QString noteId);
    void selectionSettled(bool nonEmpty);
    void mergeRequestBarShown();
    // Typing triggers, for the item picker ("@") and the slash-command menu ("/").
    void itemPickerRequested(qsizetype cursor);
    void itemPickerHidden();
    void slashMenuRequested(bool atLineStart);
    void slashMenuHidden();
    // A message for the user (red: a failure).
    void message(QString text, bool red);
    // Reading link targets failed; loadLinkLists tries again.
    void linkListsFailed(QString text);
    void graphDataChanged();
    // Search overlay and graph view.
    void searchVisibilityChanged(bool visible);
    void searchResultsChanged();
    void graphLoadChanged();

private:
    // Which lists of link targets came in (the user's notes are always there).
    struct LinkListsLoaded {
        bool readableNotes = false;
        bool canvases = false;
        bool readableCanvases = false;
        bool pdfs = false;
    };

    void notify();
    // The document and the change handler.
    void replaceController(const Delta& content, bool readOnly);
    void clearOpenNote();
    void leaveOpenNote();
    // Shows the note at `index` in a fresh document (what the area flags say is reset by the caller).
    void openAt(int index, const Delta& content, bool readOnly);
    void onTextChanged(bool edited);
    void settleSelection(bool nonEmpty);
    void hideSlashMenu();
    void hideItemPicker();
    void detectUserEditForSharedNote(const NoteModel& note, const Delta& document);
    // The open note's live content and tags follow an edit by being marked
    // stale: each is found from the document when it is next read.
    void markLiveContentStale(const QString& noteId);
    void showLiveContent(const QString& noteId);
    void keepLeftLiveContent();
    const QHash<QString, QStringList>& tagsOfNotes() const;

    // Saving.
    std::optional<NoteSaveSnapshot> snapshotOfOpenNote() const;
    void queueSaveDetached(NoteSaveSnapshot snapshot);
    // A pass of the queue: writes the snapshot when it differs from the
    // stored content and the user may write the note.
    QCoro::Task<> performSaveIfNeeded(NoteSaveSnapshot snapshot);
    QCoro::Task<QJsonArray> processImagesInContent(QJsonArray content, QString userId, QHash<QString, QString>& uploaded);
    void swapUploadedImages(const QHash<QString, QString>& uploaded);
    NoteModel* noteById(const QString& id);
    int indexOfNote(const QString& id) const;
    void writeTempSave(const QString& noteId, const Delta& document, const QString& title);
    void clearTempSave(const QString& noteId);
    // One entry of the recovery scan.
    QCoro::Task<> offerTempSave(QString noteId);

    // Sidebar work.
    QCoro::Task<> removeStoredImages(QStringList urls, QString deletedNoteId);
    QCoro::Task<bool> deleteOneNote(NoteModel note, QString userId);
    // A write to the folders, then the folders read again; a failure is told after failureText.
    QCoro::Task<> changeFolders(std::function<QCoro::Task<>()> write, QString failureText);
    // After the note with this id left the list: the open note is found again by its id.
    void removeListedNote(const QString& noteId, const std::optional<QString>& openId);

    // Link targets: whether those the document's links need came in.
    bool hasLinkTargetsFor(const Delta& document) const;

    // Collaboration: a note's row written with its sharing columns (fails when nothing was written).
    QCoro::Task<> writeSharing(NoteModel note, QString userId);
    // Canvases and PDFs.
    QString canvasKeyId(int index) const;
    // Takes the open canvas's last scene, cleans its editor up, waits for its
    // stores, takes it out of the main area and waits `pause`.
    QCoro::Task<> leaveOpenCanvas(std::chrono::milliseconds pause);
    QCoro::Task<> settleCanvasStores(canvas::CanvasModel canvas);
    bool isDeletedCanvas(const canvas::CanvasModel& canvas) const;
    QCoro::Task<> dropCanvas(int index, FolderTarget target);
    QCoro::Task<> dropPdf(QString pdfId, FolderTarget target);
    QCoro::Task<> movePdfToFolder(QString pdfId, FolderTarget target);
    // Opens the PDF's tab and shows it in the main area (the note left, the canvas gone already).
    void showPdf(const QString& id, const QString& title, const pdfviewer::PdfDocumentRow& row);

    state::ProviderContainer& container_;
    NoteScreenOptions options_;
    std::shared_ptr<NoteRepository> noteRepo_;
    std::unique_ptr<TempNoteStore> tempStore_;
    std::unique_ptr<NoteImages> images_;

    QList<NoteModel> notes_;
    QList<NoteRelationModel> currentNoteRelations_;
    QList<FolderModel> folders_;
    int selectedNoteIndex_ = -1;
    TabManager tabManager_;
    QPointer<rich_text::RichTextController> controller_;
    async::Debouncer tempSaveTimer_;
    NoteSaveQueue saveQueue_;
    bool isGraphView_ = false;
    bool showPdfViewer_ = false;
    std::optional<QString> selectedPdfId_;
    int selectedCanvasIndex_ = -1;
    NoteForkStates noteForkStates_;
    mutable QHash<QString, QStringList> noteTags_;
    // Whose tags are found again on the next read: the open note's (from its
    // document) and those of notes left since (from the document left).
    mutable std::optional<QString> staleTagsOfOpenNote_;
    mutable QHash<QString, Delta> staleTagsOfLeftNotes_;
    // The note whose live content the open document gives.
    std::optional<QString> liveContentNoteId_;
    Delta sharedNoteBaseline_;
    bool sharedNoteEdited_ = false;
    bool isMergeRequestBarVisible_ = false;
    bool hasTextSelection_ = false;
    bool isSlashMenuVisible_ = false;
    bool isItemDropdownVisible_ = false;
    qsizetype lastTextLength_ = 0;
    QString currentUserId_;
    QTimer selectionTimer_;
    bool pendingSelection_ = false;
    NoteLinkLists lists_;
    LinkListsLoaded listsLoaded_;
    int graphGeneration_ = 0;

    // The load failure shown with a retry, the pictures inserted since the
    // screen opened, one recovery scan at a time.
    QString loadError_;
    QSet<QString> insertedImages_;
    bool recovering_ = false;
    bool started_ = false;

    // Canvases and PDFs: the canvas waiting for the open one to be left, the
    // editor keys, the stores running per canvas, the canvases deleted (or
    // being deleted) whose scenes are dropped.
    struct CanvasStores {
        int running = 0;
        async::Completion<void> idle; // a fresh one whenever stores start running
    };
    int pendingCanvasIndex_ = -1;
    QHash<QString, int> excalidrawKeys_;
    int nextExcalidrawKey_ = 1;
    QHash<QString, CanvasStores> canvasStores_;
    QSet<QString> deletedCanvases_;
    // Search overlay and graph view.
    bool isSearchVisible_ = false;
    QString searchQuery_;
    QList<NoteModel> searchResults_;
    quint64 searchSequence_ = 0;
    GraphData graphData_;
    quint64 graphSequence_ = 0;
};

} // namespace vantorel::notes
