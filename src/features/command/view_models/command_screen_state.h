#pragma once

#include "features/command/models/llm_chat_model.h"
#include "features/command/view_models/chat/chat_view_state.h"

#include <QList>
#include <QSet>
#include <functional>
#include <optional>

namespace vantorel::command {

// The state of the command screen ("/command"): the chat over notes, spaces
// and the web, with its mind-map page and its room list.
class CommandScreenState : public ChatViewState {
    Q_OBJECT
public:
    explicit CommandScreenState(state::ProviderContainer& container, QObject* parent = nullptr);

    // Start-up: reads the mind-map page and, after the current event, checks
    // the user and profile, makes the chat model and memory and the room keys.
    void start();

    bool isInitialized() const { return initialized_; }
    const std::optional<QString>& markmapHtmlContent() const { return markmapHtml_; }
    // One key per chat room of the room list, in its order.
    const QList<quint64>& listItemKeys() const { return listItemKeys_; }
    const std::optional<common::ai::ChatResponse>& currentUrlData() const { return currentUrlData_; }
    const std::optional<notes::ChatResponseWithNotes>& currentNoteData() const { return currentNoteData_; }

    // Rooms, then the key and chat model, then a new memory refilled from the conversation shown.
    QCoro::Task<> initializeChat() override;
    // Shows the stored messages of a room.
    QCoro::Task<> onChatRoomSelected(LlmChatModel room);
    // "New Chat": the room list's own new chat (a new "New Chat" room, current and not saved).
    QCoro::Task<> startNewChat() override;

    // The mind-map page of the assets, read once for the process; nothing when it cannot be read.
    static std::optional<QString> loadMarkmapHtmlContent();

    // The layout's breakpoint: a window at least this wide docks the sidebar
    // and shows the side slots; a narrower one uses the drawer and overlays.
    static constexpr int wideLayoutMinWidth = 1000;
    static constexpr double minSidebarWidth = 200;
    static constexpr double maxSidebarWidth = 400;

    // The docked sidebar's width, kept within 200..400.
    double sidebarWidth() const { return sidebarWidth_; }
    void setSidebarWidth(double width);

    // The right drawer: the web pages or the notes an answer cites.
    bool showUrlReferences() const { return showUrlReferences_; }
    bool showNoteReferences() const { return showNoteReferences_; }
    void setShowUrlReferences(bool on);
    void setShowNoteReferences(bool on);
    // An answer's web pages / notes in the right drawer: the data kept, its
    // flag set, the other flag and the space files panel cleared, the web
    // content panel recomputed; then referencesDrawerRequested().
    void openUrlReferences(const common::ai::ChatResponse& urls);
    void openNoteReferences(const notes::ChatResponseWithNotes& notes);

    // The space files panel (side slot when wide, overlay when narrow).
    bool showSpaceFilesPanel() const { return showSpaceFilesPanel_; }
    bool isSpaceFilesPanelCollapsed() const { return spaceFilesCollapsed_; }
    bool showSpaceFilesOverlay() const { return showSpaceFilesOverlay_; }
    void setShowSpaceFilesPanel(bool on);
    void setSpaceFilesPanelCollapsed(bool on);
    void setShowSpaceFilesOverlay(bool on);
    // The panel is open and at least one space is chosen.
    bool spacesActive() const { return showSpaceFilesPanel_ && !selectedSpaceIds().isEmpty(); }

    // The web content panel (side slot when wide, overlay when narrow);
    // showWebContentPanel() and isPublic() are the chat state's.
    bool isWebContentPanelCollapsed() const { return webContentCollapsed_; }
    bool showWebContentOverlay() const { return showWebContentOverlay_; }
    void setShowWebContentPanel(bool on);
    void setWebContentPanelCollapsed(bool on);
    void setShowWebContentOverlay(bool on);
    // Opens the web content panel exactly when web and space mode are off, the
    // space files panel is closed and the model is not "instant".
    void updateWebContentPanelVisibility();

    // The current room's saved flag (the title bar's star).
    bool isCurrentChatSaved() const { return currentChatSaved_; }
    void setCurrentChatSaved(bool saved);

    // The room list's multi-select mode and the rooms ticked in it.
    bool isMultiSelectMode() const { return multiSelect_; }
    const QSet<QString>& selectedChatRoomIds() const { return selectedRoomIds_; }
    // Leaving multi-select mode unticks every room.
    void setMultiSelectMode(bool on);
    void setSelectedChatRoomIds(QSet<QString> ids);
    void setChatRoomSelected(const QString& id, bool selected);

    // The mind map of an answer is being made.
    bool isGeneratingMindMap() const { return generatingMindMap_; }
    void setGeneratingMindMap(bool on);

    // The mind-map side panel (wide windows).
    bool showMindMapPanel() const { return showMindMapPanel_; }
    bool isMarkdownEditorMode() const { return markdownEditorMode_; }
    // The mind map's Markdown: last given to the page (or skipped), or waiting
    // for the page to load; what the editor starts from and a save writes.
    const std::optional<QString>& currentMarkdown() const { return currentMarkdown_; }
    void setCurrentMarkdown(std::optional<QString> markdown);
    void setMarkdownEditorMode(bool on);
    // "닫기": the panel closes and leaves editor mode; the Markdown and the page stay.
    void closeMindMapPanel();

    // Pushes Markdown into the panel's page; false when running the script failed.
    using MarkmapPush = std::function<QCoro::Task<bool>(QString markdown)>;
    // The panel's page, set when its view is made; a failed push clears it.
    bool hasMarkmapPage() const { return static_cast<bool>(markmapPush_); }
    void setMarkmapPage(MarkmapPush push);
    void clearMarkmapPage();

    // An answer's mind map in the side panel: opens it; with a page, pushes the
    // Markdown into it, otherwise keeps it for the page to take once loaded.
    QCoro::Task<> showMindMap(QString markdown);
    // Pushes `markdown` into the page unless there is none, the panel is closed
    // or the editor shows; in every case it becomes currentMarkdown() at the end.
    QCoro::Task<> setMarkmapContent(QString markdown);

signals:
    // The message input takes the focus.
    void inputFocusRequested();
    // The right drawer should open (after the next frame).
    void referencesDrawerRequested();

protected:
    // The screen's own flags among the controls' fields.
    void readScreenFlags(ChatControlsFields& fields) const override;
    void writeScreenFlags(const ChatControlsFields& fields) override;
    // Leaving space mode empties the web pages chosen as references.
    void clearChosenWebPages() override;
    void keepUrlData(const common::ai::ChatResponse& urls) override { currentUrlData_ = urls; }
    void keepNoteData(const notes::ChatResponseWithNotes& item) override { currentNoteData_ = item; }

private:
    QCoro::Task<> asyncInit();
    QCoro::Task<> startChat();
    void initializeListItemKeys();

    bool initialized_ = false;
    std::optional<QString> markmapHtml_;
    QList<quint64> listItemKeys_;
    quint64 nextKey_ = 1;
    std::optional<common::ai::ChatResponse> currentUrlData_;
    std::optional<notes::ChatResponseWithNotes> currentNoteData_;

    double sidebarWidth_ = minSidebarWidth;
    bool showUrlReferences_ = false;
    bool showNoteReferences_ = false;
    bool showSpaceFilesPanel_ = false;
    bool spaceFilesCollapsed_ = false;
    bool showSpaceFilesOverlay_ = false;
    bool webContentCollapsed_ = false;
    bool showWebContentOverlay_ = false;
    bool currentChatSaved_ = false;
    bool multiSelect_ = false;
    QSet<QString> selectedRoomIds_;
    bool generatingMindMap_ = false;
    bool showMindMapPanel_ = false;
    bool markdownEditorMode_ = false;
    std::optional<QString> currentMarkdown_;
    MarkmapPush markmapPush_;
    quint64 markmapPageGeneration_ = 0; // counts the pages set and cleared
};

} // namespace vantorel::command
