#pragma once

#include "features/notes/views/note_screen/note_chat_panel_factory.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace vantorel::notes {

class NoteScreen;
class NoteScreenState;

// The chat panel as a modal sheet over the notes screen: a dimmed layer (a
// tap on it closes the sheet) and, at the bottom, the panel on a near-black
// ground with rounded top corners. It opens at 0.85 of the height; its grip
// drags it between 0.3 and 0.95, and a drag below 0.3 closes it.
class ChatBottomSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double initialExtent = 0.85;
    static constexpr double minExtent = 0.3;
    static constexpr double maxExtent = 0.95;

    explicit ChatBottomSheet(QWidget* parent);

    void setPanel(QWidget* panel);
    QWidget* panel() const { return panel_; }
    double extent() const { return extent_; }
    QWidget* sheet() const { return sheet_; }
    QWidget* grip() const { return grip_; }
    // A drag of the grip by dy pixels (down is positive), then its release.
    void dragBy(double dy);
    void endDrag();
    // Closes it once, by any way (emits closed, then goes).
    void dismiss();

signals:
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* sheet_;
    QWidget* grip_;
    QPointer<QWidget> panel_;
    double extent_ = initialExtent;
    double dragExtent_ = initialExtent; // follows the pointer below the minimum
    double lastY_ = 0;
    bool dismissed_ = false;
};

// The note chat panel of the notes screen: docked right of the main area
// behind a 2 px divider while the window is wider than 600 px, a bottom sheet
// at 600 px and below, moved between the two when the window crosses 600.
// The panel itself comes from noteChatPanelFactoryProvider.
class NoteChatDock : public QObject {
    Q_OBJECT
public:
    NoteChatDock(NoteScreen& screen, NoteScreenState& state, QWidget* rowParent);

    // The docked divider and panel's place, laid out by the screen's content row.
    QWidget* divider() const { return divider_; }
    QWidget* dockedHost() const { return dockedHost_; }
    // The welcome panel's "Start AI chat" button.
    QToolButton* welcomeButton() const { return welcomeButton_; }

    bool isChatPanelOpen() const { return isChatPanelOpen_; }
    bool isChatInBottomSheet() const { return isChatInBottomSheet_; }
    bool isClosingBottomSheet() const { return isClosingBottomSheet_; }
    double chatPanelWidth() const { return chatPanelWidth_; }
    // The width the docked panel has now (0 while it is not docked).
    double dockedWidth() const;
    ChatBottomSheet* bottomSheet() const { return sheet_; }
    // The panel shown now, docked or in the sheet.
    QWidget* panel() const;

    // Opens or closes the panel: docked above 600 px; at 600 px and below it
    // opens the sheet (a shown sheet closes by its own ways).
    void toggleCommentsPanel();
    void openBottomSheet();
    // Dragging the divider by dx (left is negative) widens the panel, within 300..U.
    void dragDivider(double dx);
    // Every layout of the screen: docking across 600 px, the docked width, the
    // welcome button.
    void layout(int windowWidth, double sidebarWidth, bool welcomeShown);

signals:
    void changed();

private:
    NoteChatPanelInputs inputs(std::function<void()> onClose) const;
    QWidget* makePanel(std::function<void()> onClose, QWidget* parent) const;
    void updateDocked();
    void onSheetClosed();
    void refreshPanels();

    NoteScreen& screen_;
    NoteScreenState& state_;
    bool isChatPanelOpen_ = false;
    bool isChatInBottomSheet_ = false;
    bool isClosingBottomSheet_ = false;
    double chatPanelWidth_ = 450;
    double upperBound_ = 700;
    double dockedWidth_ = 0;
    int lastScreenWidth_ = -1;
    QWidget* divider_;
    QWidget* dockedHost_;
    QPointer<QWidget> dockedPanel_;
    QPointer<ChatBottomSheet> sheet_;
    QToolButton* welcomeButton_;
    // What the shown panels were made for: a new note, PDF or document makes them again.
    std::optional<QString> shownNoteId_, shownPdfId_;
    const void* shownController_ = nullptr;
};

} // namespace vantorel::notes
