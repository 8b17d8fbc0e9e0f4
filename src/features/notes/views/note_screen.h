#pragma once

#include "features/notes/view_models/note_screen_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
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

namespace vantorel::canvas {
class ExcalidrawScreen;
struct ExcalidrawScreenOptions;
}
namespace vantorel::pdfviewer {
class PdfViewerWidget;
}

namespace vantorel::notes {

class BrowserStyleTabBar;
class NoteCanvasArea;
class NotePdfArea;
class MergeRequestBar;
class NoteChatDock;
class NoteGraphArea;
class NoteSearchOverlay;
class NoteEditorTools;
class NoteFloatingActions;
class NoteHeader;
class NoteSidebar;

// The notes workspace, the page of "/notes": the sidebar tree of folders and
// notes (docked from 1000 px, a drawer below), the tab strip, and the editor
// of the open note or the welcome panel. It shows a NoteScreenState (the
// lists, the open note, saving, recovery) and forwards input to it; its own
// are the layout (the sidebar's width, the drawer), the dialogs and menus.
class NoteScreen : public QWidget {
    Q_OBJECT
public:
    explicit NoteScreen(state::ProviderContainer& container, QWidget* parent = nullptr,
                        NoteScreenOptions options = {});
    ~NoteScreen() override;

    NoteScreenState& state() { return *state_; }
    const NoteScreenState& state() const { return *state_; }

    // What the screen shows.
    const QList<NoteModel>& notes() const { return state_->notes(); }
    const QList<FolderModel>& folders() const { return state_->folders(); }
    int selectedNoteIndex() const { return state_->selectedNoteIndex(); }
    std::optional<NoteModel> openNote() const { return state_->openNote(); }
    rich_text::RichTextController* controller() const { return state_->controller(); }
    rich_text::RichTextEditor* editor() const;
    TabManager& tabManager() { return state_->tabManager(); }
    NoteForkStates& noteForkStates() { return state_->noteForkStates(); }
    bool isMergeRequestBarVisible() const { return state_->isMergeRequestBarVisible(); }
    bool hasTextSelection() const { return state_->hasTextSelection(); }
    bool isSlashMenuVisible() const { return state_->isSlashMenuVisible(); }
    QString loadError() const { return state_->loadError(); }
    bool isStarted() const { return state_->isStarted(); }
    bool isSidebarVisible() const { return isSidebarVisible_; }
    double sidebarWidth() const { return sidebarWidth_; }
    bool isDrawerOpen() const { return drawerOpen_; }
    // The pane the editor and its tools' popups sit in.
    QWidget* notePane() const { return notePane_; }

    // Saving, opening and the tabs.
    QCoro::Task<> saveNote() { return state_->saveNote(); }
    QCoro::Task<> selectNote(int index) { return state_->selectNote(index); }
    QCoro::Task<> navigateToNote(QString noteId) { return state_->navigateToNote(std::move(noteId)); }
    QCoro::Task<> createNewNote() { return state_->createNewNote(); }
    QCoro::Task<> tapTab(int index) { return state_->tapTab(index); }
    void closeTab(int index) { state_->closeTab(index); }
    QCoro::Task<> loadNotes() { return state_->loadNotes(); }
    QCoro::Task<> dropOnTarget(QJsonObject payload, FolderTarget target)
    {
        return state_->dropOnTarget(std::move(payload), std::move(target));
    }
    void registerInsertedImage(const QString& path) { state_->registerInsertedImage(path); }
    void onApplicationStateChanged(Qt::ApplicationState s) { state_->onApplicationStateChanged(s); }

    // The sidebar's layout, its menus and dialogs.
    void setSidebarVisible(bool visible);
    void dragSidebarDivider(double dx);
    void openDrawer();
    void closeDrawer();
    void showContextMenu(int noteIndex, QPoint anchor);
    void showFolderContextMenu(int folderIndex, QPoint anchor);
    void removeOverlay();
    QWidget* contextMenuOverlay() const { return contextMenuOverlay_; }
    // Each asks the user first.
    QCoro::Task<> deleteNote(int index);
    QCoro::Task<> deleteFolder(int index);
    QCoro::Task<> renameFolder(int index);
    QCoro::Task<> showCreateFolderDialog(std::optional<QString> parentId = std::nullopt);
    void hideMergeRequestBar();

    // The slash menu, toolbar, links, tags, pictures and tables of the editor.
    NoteEditorTools& editorTools() { return *tools_; }

    // A message at the bottom of the window (red: a failure).
    void snack(const QString& message, bool red = false);

    // Collaboration on the open note: its header, the floating buttons and
    // what they open (note_screen_collab.cpp).
    NoteHeader* noteHeader() const { return header_; }
    NoteFloatingActions* floatingActions() const { return floatingActions_; }
    // The open note's open merge requests; an approval there reopens the merged note.
    QCoro::Task<> openMergeRequestList();
    // All merge requests of the open note, only shown.
    QCoro::Task<> openMergeRequestHistory();
    void openDonationDialog();
    // Canvases and PDFs (note_screen/note_documents.cpp): their dialogs and
    // menus, the PDF import, and the editor and viewer of the main area.
    void showCreateCanvasDialog();
    QCoro::Task<> selectPdfFile();
    void showCanvasContextMenu(int index, QPoint anchor);
    void showPdfContextMenu(QString pdfId, QPoint anchor);
    QCoro::Task<> deleteCanvas(int index);
    QCoro::Task<> renameCanvas(int index);
    QCoro::Task<> deletePdf(QString pdfId);
    canvas::ExcalidrawScreen* canvasEditor() const;
    pdfviewer::PdfViewerWidget* pdfViewer() const;
    NotePdfArea* pdfArea() const { return pdfArea_; }
    void setCanvasEditorOptions(canvas::ExcalidrawScreenOptions options);
    // Search overlay, graph view, comments and the chat panel.
    // The sidebar's "Search Note" and "Graph View"; the graph saves the open note first.
    void toggleSearch() { state_->toggleSearch(); }
    QCoro::Task<> toggleGraphView() { return state_->toggleGraphView(); }
    // The comments of the open note in a dialog; nothing while no note is open.
    void showCommentDialog();
    // The "Start AI chat" action: the chat panel docked above 600 px, a bottom sheet below.
    void toggleCommentsPanel();
    bool isChatPanelOpen() const;
    // The docked chat panel's width now (0 while not docked), for the floating buttons.
    double dockedChatPanelWidth() const;
    NoteChatDock& chatDock() const { return *chatDock_; }
    NoteSearchOverlay& searchOverlay() const { return *searchOverlay_; }
    NoteGraphArea* graphArea() const { return graphArea_; }

signals:
    // The lists or what is open changed: the sidebars rebuild.
    void stateChanged();
    // Typing triggers, for the item picker ("@") and the slash-command menu ("/").
    void itemPickerRequested(qsizetype cursor);
    void itemPickerHidden();
    void slashMenuRequested(bool atLineStart);
    void slashMenuHidden();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildWidgets();
    void wireState();
    void followRouter();
    void onRouteChanged(const QString& location);
    // Shows the state's document in a fresh editor; the previous editor goes,
    // and the document it drew after it.
    void showController(rich_text::RichTextController* previous);
    void showMergeRequestBar();
    void showLinkListsFailure(const QString& text);
    QCoro::Task<std::optional<bool>> showRecoveryDialog(QString title, QDateTime time);
    void showMenu(QPoint at, const QList<std::pair<QString, std::function<void()>>>& entries, bool redLast);

    // Layout.
    void refresh();
    void layoutAreas();
    void rebuildMainArea();
    QWidget* makeWelcome();

    // Collaboration widgets (note_screen_collab.cpp).
    NoteHeader* buildNoteHeader(QWidget* parent);
    void buildFloatingActions();
    void refreshCollab();
    void layoutFloatingActions();
    NoteHeader* header_ = nullptr;
    NoteFloatingActions* floatingActions_ = nullptr;

    std::unique_ptr<NoteScreenState> state_;
    bool isSidebarVisible_ = true;
    double sidebarWidth_ = 250;
    bool drawerOpen_ = false;
    bool isOnNotesRoute_ = true;
    QPointer<QObject> router_;
    QPointer<QWidget> contextMenuOverlay_;
    NoteEditorTools* tools_ = nullptr;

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
    QPointer<rich_text::RichTextEditor> editor_;
    QWidget* drawerScrim_;
    NoteSidebar* drawerSidebar_;
    QPropertyAnimation* drawerSlide_;
    QShortcut* drawerEscape_; // Esc closes the open drawer
    MergeRequestBar* mergeBar_;

    // Canvases and PDFs: their main areas.
    NoteCanvasArea* canvasArea_;
    NotePdfArea* pdfArea_;
    void wireDocuments();
    // Search overlay, graph view and the chat panel.
    NoteSearchOverlay* searchOverlay_ = nullptr;
    NoteGraphArea* graphArea_ = nullptr;
    NoteChatDock* chatDock_ = nullptr;
};

} // namespace vantorel::notes
