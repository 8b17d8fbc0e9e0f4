#pragma once

#include "core/async/debouncer.h"
#include "core/async/single_flight.h"
#include "core/delta/delta.h"
#include "features/notes/models/folder_model.h"
#include "features/notes/models/note_model.h"
#include "features/notes/models/note_relation_model.h"
#include "features/notes/services/tab_manager.h"
#include "features/notes/views/note_screen/note_edit_rules.h"
#include "features/notes/views/note_screen/sidebar_moves.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QPropertyAnimation;
class QShortcut;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::rich_text {
class RichTextController;
class RichTextEditor;
}

namespace vantorel::notes {

class BrowserStyleTabBar;
class MergeRequestBar;
class NoteEditorTools;
class NoteImages;
class NoteRepository;
class NoteSidebar;
class TempNoteStore;

struct NoteScreenOptions {
    // A test child shortens them.
    std::chrono::milliseconds tempSaveDelay{3000};
    std::chrono::milliseconds selectionSettleDelay{50};
};

// The notes workspace, the page of "/notes": the sidebar tree of folders and
// notes (docked from 1000 px, a drawer below), the tab strip, and the editor
// of the open note or the welcome panel. It owns the screen's whole state.
//
// Saving runs one queue per note: a request takes a snapshot of that note's
// editor (id, content, controller) and a pass writes it when it differs from
// the stored content and the user may write the note. A request during a
// pass gives exactly one more pass, and every caller completes after it.
// Whatever leaves a note (another note, closing its tab) queues its snapshot
// first, so no note's text is dropped or written into another.
//
// Between saves the open note's content is kept in the preferences 3 s after
// the last change (and at once when the window goes inactive); a fresh
// screen offers back what a crash left there.
class NoteScreen : public QWidget {
    Q_OBJECT
public:
    NoteScreen(state::ProviderContainer& container, bool flag, QWidget* parent = nullptr,
               NoteScreenOptions options = {});
    ~NoteScreen() override;

    // What the screen shows.
    const QList<NoteModel>& notes() const { return notes_; }
    const QList<FolderModel>& folders() const { return folders_; }
    int selectedNoteIndex() const { return selectedNoteIndex_; }
    std::optional<NoteModel> openNote() const;
    rich_text::RichTextController* controller() const;
    rich_text::RichTextEditor* editor() const;
    TabManager& tabManager() { return tabManager_; }
    const QList<NoteRelationModel>& currentNoteRelations() const { return currentNoteRelations_; }
    QStringList noteTags(const QString& noteId) const { return noteTags_.value(noteId); }
    NoteForkStates& noteForkStates() { return noteForkStates_; }
    bool isMergeRequestBarVisible() const { return isMergeRequestBarVisible_; }
    bool isSidebarVisible() const { return isSidebarVisible_; }
    double sidebarWidth() const { return sidebarWidth_; }
    bool hasTextSelection() const { return hasTextSelection_; }
    bool isItemDropdownVisible() const { return isItemDropdownVisible_; }
    bool isSlashMenuVisible() const { return isSlashMenuVisible_; }
    bool isDrawerOpen() const { return drawerOpen_; }
    QString loadError() const { return loadError_; }
    // The start loads and the first recovery scan have run.
    bool isStarted() const { return started_; }

    // Saving, opening and the tabs.
    QCoro::Task<> saveNote();
    QCoro::Task<> selectNote(int index);
    QCoro::Task<> navigateToNote(QString noteId);
    QCoro::Task<> createNewNote();
    QCoro::Task<> tapTab(int index);
    void closeTab(int index);
    void syncStateFromTab();

    // Temporary saves.
    void saveTempNoteImmediately();
    QCoro::Task<> checkAndRecoverTempSave();

    // The sidebar's layout and its actions.
    void setSidebarVisible(bool visible);
    void dragSidebarDivider(double dx);
    void openDrawer();
    void closeDrawer();
    QCoro::Task<> dropOnTarget(QJsonObject payload, FolderTarget target);
    void showContextMenu(int noteIndex, QPoint anchor);
    void showFolderContextMenu(int folderIndex, QPoint anchor);
    void removeOverlay();
    QWidget* contextMenuOverlay() const { return contextMenuOverlay_; }
    QCoro::Task<> deleteNote(int index);
    QCoro::Task<> deleteFolder(int index);
    QCoro::Task<> renameFolder(int index);
    QCoro::Task<> showCreateFolderDialog(std::optional<QString> parentId = std::nullopt);
    void hideMergeRequestBar();

    // Seams of the editor's tools: a local picture the user inserted (only
    // those go up to storage when the note is saved).
    void registerInsertedImage(const QString& path) { insertedImages_.insert(path); }
    // The slash menu, toolbar, links, tags, pictures and tables of the editor.
    NoteEditorTools& editorTools() { return *tools_; }

    QCoro::Task<> loadNotes();
    QCoro::Task<> loadFolders();

    // The window's life cycle: inactive or hidden writes the temporary save
    // and saves; active runs the recovery scan.
    void onApplicationStateChanged(Qt::ApplicationState state);

signals:
    // The lists or what is open changed: the sidebars rebuild.
    void stateChanged();
    void started();
    // Typing triggers, for the item picker ("@") and the slash-command menu ("/").
    void itemPickerRequested(qsizetype cursor);
    void itemPickerHidden();
    void slashMenuRequested(bool atLineStart);
    void slashMenuHidden();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class NoteSidebar;
    friend class NoteEditorTools;

    struct SaveSnapshot {
        QString noteId;
        Delta document; // as the editor showed it
        QPointer<rich_text::RichTextController> controller;
    };
    struct SaveSlot {
        async::SingleFlight<void> flight{async::SingleFlight<void>::Mode::rerun};
        std::optional<SaveSnapshot> pending;
    };

    // Start and life cycle.
    QCoro::Task<> initializeScreen();
    QCoro::Task<> saveNoteWrapper();
    void followRouter();
    void onRouteChanged(const QString& location);
    std::optional<QString> currentUserId() const;
    QString requireUserId() const;

    // The editor and the change handler.
    void replaceController(const Delta& content, bool readOnly);
    void clearOpenNote();
    void leaveOpenNote();
    void onTextChanged(bool contentChanged);
    void settleSelection(bool nonEmpty);
    void detectUserEditForSharedNote(const NoteModel& note, const Delta& document);
    void showMergeRequestBar();
    QCoro::Task<> loadCurrentNoteRelations(QString noteId);

    // Saving.
    std::optional<SaveSnapshot> snapshotOfOpenNote() const;
    // Saves the open note before the screen moves on; a failure (shown by the
    // save) does not stop the caller.
    QCoro::Task<> saveBeforeMovingOn();
    QCoro::Task<> queueSave(SaveSnapshot snapshot);
    void queueSaveDetached(SaveSnapshot snapshot);
    QCoro::Task<> performSaveIfNeeded(QString noteId);
    QCoro::Task<QJsonArray> processImagesInContent(QJsonArray content, QString userId, QHash<QString, QString>& uploaded);
    void swapUploadedImages(const QHash<QString, QString>& uploaded);
    NoteModel* noteById(const QString& id);
    int indexOfNote(const QString& id) const;
    void writeTempSave(const QString& noteId, const Delta& document, const QString& title);
    void clearTempSave(const QString& noteId);
    QCoro::Task<std::optional<bool>> showRecoveryDialog(QString title, QDateTime time);

    // Sidebar work.
    QCoro::Task<> removeStoredImages(QStringList urls, QString deletedNoteId);
    QCoro::Task<bool> deleteOneNote(NoteModel note, QString userId);
    void showMenu(QPoint at, const QList<std::pair<QString, std::function<void()>>>& entries, bool redLast);

    // Layout.
    void refresh();
    void layoutAreas();
    void rebuildMainArea();
    QWidget* makeWelcome();
    void snack(const QString& message, bool red = false);

    state::ProviderContainer& container_;
    bool flag_;
    NoteScreenOptions options_;

    // The screen's state (canvases, PDFs, graph, search and chat fields
    // arrive with those areas).
    QList<NoteModel> notes_;
    QList<NoteRelationModel> currentNoteRelations_;
    QList<FolderModel> folders_;
    int selectedNoteIndex_ = -1;
    TabManager tabManager_;
    QPointer<QWidget> contextMenuOverlay_;
    QPointer<rich_text::RichTextController> controller_;
    async::Debouncer tempSaveTimer_;
    std::map<QString, std::unique_ptr<SaveSlot>> saveSlots_;
    bool isGraphView_ = false;
    bool showPdfViewer_ = false;
    std::optional<QString> selectedPdfId_;
    int selectedCanvasIndex_ = -1;
    bool isSidebarVisible_ = true;
    NoteForkStates noteForkStates_;
    QHash<QString, QStringList> noteTags_;
    Delta sharedNoteBaseline_;
    bool sharedNoteEdited_ = false;
    bool isMergeRequestBarVisible_ = false;
    double sidebarWidth_ = 250;
    bool hasTextSelection_ = false;
    bool isSlashMenuVisible_ = false;
    bool isItemDropdownVisible_ = false;
    qsizetype lastTextLength_ = 0;
    std::shared_ptr<NoteRepository> noteRepo_;
    QString currentUserId_;
    QTimer selectionTimer_;
    bool pendingSelection_ = false;
    bool isOnNotesRoute_ = true;

    // Beyond that: the load failure shown with a retry, the pictures
    // inserted since the screen opened, one recovery scan at a time.
    QString loadError_;
    QSet<QString> insertedImages_;
    bool recovering_ = false;
    bool started_ = false;
    bool drawerOpen_ = false;
    std::unique_ptr<TempNoteStore> tempStore_;
    std::unique_ptr<NoteImages> images_;
    NoteEditorTools* tools_ = nullptr;
    QPointer<QObject> router_;

    // Widgets.
    NoteSidebar* dockedSidebar_;
    QWidget* divider_;
    QToolButton* sidebarToggle_;
    QWidget* mainColumn_;
    QWidget* menuBar_;
    QWidget* tabRow_;
    QToolButton* tabMenuButton_;
    BrowserStyleTabBar* tabBar_;
    QStackedWidget* mainStack_;
    QWidget* welcome_;
    QWidget* notePane_;
    QVBoxLayout* editorHost_;
    QWidget* areaSlot_;   // graph, canvas or PDF (their views arrive later)
    QLabel* areaMessage_; // the missing-PDF message of that slot
    QPointer<rich_text::RichTextEditor> editor_;
    QWidget* drawerScrim_;
    NoteSidebar* drawerSidebar_;
    QPropertyAnimation* drawerSlide_;
    QShortcut* drawerEscape_; // Esc closes the open drawer
    MergeRequestBar* mergeBar_;
};

} // namespace vantorel::notes
