#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

class ChatControls;
class ChatControlsDialogs;
class CommandInputBox;
class CommandRooms;
class CommandScreenState;
class CommandTitleBar;
class MindMapPanel;
class OverlayLayer;
class SideSlot;
class SidebarDivider;
class WebContentPanel;
class WelcomeView;

// The command screen (chat over notes, spaces and the web), the page of
// "/command". At least 1000 pixels wide it docks the room sidebar (a drag
// divider sets its width) and shows the space files and web content panels
// in side slots; narrower, the sidebar is a drawer and the panels are
// overlays opened from chips in the input box. The references an answer
// cites open in a drawer from the right.
class CommandScreen : public QWidget {
    Q_OBJECT
public:
    explicit CommandScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
    ~CommandScreen() override;

    CommandScreenState& state() const { return *state_; }
    CommandRooms& rooms() const { return *rooms_; }
    bool isWide() const;

    // The regions, for tests and the screenshot tour.
    CommandTitleBar* titleBar() const { return titleBar_; }
    CommandInputBox* inputBox() const { return inputBox_; }
    WelcomeView* welcomeView() const { return welcome_; }
    MindMapPanel* mindMapPanel() const { return mindMap_; }
    SideSlot* spaceFilesSlot() const { return spaceSlot_; }
    SideSlot* webContentSlot() const { return webSlot_; }
    QWidget* dockedSidebar() const { return dock_; }
    QWidget* drawerSidebar() const { return drawer_; }
    QWidget* referencesDrawer() const { return references_; }
    OverlayLayer* spaceFilesOverlay() const { return spaceOverlay_; }
    OverlayLayer* webContentOverlay() const { return webOverlay_; }
    bool isDrawerOpen() const { return drawerOpen_; }
    bool isReferencesDrawerOpen() const { return referencesOpen_; }

    void openDrawer();
    void closeDrawer();
    void openReferencesDrawer();
    void closeReferencesDrawer();

    // The slots' widths for the window's width W.
    static int spaceFilesSlotWidth(int windowWidth, bool active, bool collapsed);
    static int webContentSlotWidth(int windowWidth, bool open, bool collapsed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPage();
    void refresh();
    void relayout();
    void layoutChatArea();
    void refreshSidePanels();
    void refreshReferences();
    void showProfile();
    QSize windowSize() const;

    // What the side panels were last laid out for.
    struct SidePanelInputs {
        int windowWidth = -1;
        QStringList spaceIds;
        bool spacesActive = false;
        bool spaceCollapsed = false;
        bool spaceOverlay = false;
        bool web = false;
        bool webCollapsed = false;
        bool webOverlay = false;
        bool operator==(const SidePanelInputs&) const = default;
    };
    SidePanelInputs shownSidePanels_;

    std::unique_ptr<CommandScreenState> ownedState_;
    CommandScreenState* state_;
    std::unique_ptr<CommandRooms> rooms_;
    std::unique_ptr<ChatControlsDialogs> dialogs_;
    std::unique_ptr<ChatControls> controls_;
    QStackedWidget* pages_;
    QWidget* page_;
    QWidget* dock_;
    SidebarDivider* divider_;
    double dragStartWidth_ = 0;
    QWidget* chatArea_;
    QWidget* mainRow_;
    CommandTitleBar* titleBar_;
    QStackedWidget* messages_;
    WelcomeView* welcome_;
    QWidget* messageList_;
    MindMapPanel* mindMap_;
    SideSlot* spaceSlot_;
    SideSlot* webSlot_;
    CommandInputBox* inputBox_;
    OverlayLayer* spaceOverlay_;
    OverlayLayer* webOverlay_;
    QPointer<WebContentPanel> webPanel_;
    QWidget* drawerScrim_;
    QWidget* drawer_;
    QWidget* referencesScrim_;
    QWidget* references_;
    bool drawerOpen_ = false;
    bool referencesOpen_ = false;
    bool welcomeShowing_ = false;
    int shownReferences_ = 0; // 0 none, 1 web pages, 2 notes
};

} // namespace vantorel::command
