#pragma once

#include "features/command/view_models/chat/chat_controls_host.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vantorel::command {

// How the controls of one chat view behave where the views differ.
struct ChatControlsPolicy {
    // A model change: true, "instant" switches every mode off and forgets the
    // spaces while other labels switch web mode on (the note chat panel);
    // false, web mode becomes (label is not "instant") and the rest stays.
    bool instantSwitchesEveryModeOff = false;
    // Under "instant" the web button has no tap action.
    bool webInertUnderInstant = false;
    // Under "instant" note mode and switching space mode on are refused with
    // an alert (switching space mode off always works).
    bool refusesUnderInstant = false;
    // Turning one mode on turns the other two off.
    bool modesExcludeEachOther = false;
    // The command screen's space mode: switching it off also closes the space
    // files panel and empties the web pages chosen as references; switching
    // it on opens that panel and says how many spaces were chosen.
    bool spaceFilesPanel = false;
    // The view offers the web-content banner / panel at all.
    bool offersWebContentPanel = true;
    // The scope switch's label when it is not public.
    QString privateScopeLabel;

    static ChatControlsPolicy notePanel();
    static ChatControlsPolicy commandScreen();
    static ChatControlsPolicy drawer();
};

// The texts of the alert shown when a mode is refused under "instant".
enum class ChatRefusal { noteSearch, spaceSearch };
struct ChatRefusalText {
    QString title;
    QString text;
};
ChatRefusalText refusalText(ChatRefusal refusal);

// The dialogs and messages the controls need, so that they can be driven
// without widgets. ChatControlsDialogs (views/chat) is the one views use.
class ChatControlsUi {
public:
    virtual ~ChatControlsUi() = default;
    // The refusal alert with its one button "OK"; completes when it closes.
    virtual QCoro::Task<> showRefusal(ChatRefusal refusal) = 0;
    // The space selection dialog: the chosen ids, or nothing when dismissed.
    virtual QCoro::Task<std::optional<QStringList>> chooseSpaces() = 0;
    virtual void showSnackBar(const QString& message, int milliseconds) = 0;
};

// Rebuilds the host's memory from its open room's stored messages: cleared,
// the view's context, then the question/answer pairs oldest first. Nothing
// without a signed-in user or an open room, or when another room opened (or
// `alive` turned false) while the messages loaded. A failed load reaches the
// caller and leaves the memory as it was.
QCoro::Task<> rebuildMemoryFromRoom(ChatControlsHost& host, std::shared_ptr<bool> alive);

// The controls shared by the chat views: the model choice, the three search
// modes with the memory rebuilt before a mode flips, the web-content banner,
// the scope switch, new chat and reopening a room. It keeps no field of the
// view: every step reads the host's fields and writes them back.
//
// A toggle flips its flag only after its own memory rebuild has ended; taps
// made meanwhile are not blocked and each flips the flag once when its own
// rebuild ends. A failed rebuild ends the toggle with the flag unchanged.
class ChatControls {
public:
    ChatControls(ChatControlsPolicy policy, ChatControlsHost& host, ChatControlsUi& ui);
    ~ChatControls();
    ChatControls(const ChatControls&) = delete;
    ChatControls& operator=(const ChatControls&) = delete;

    const ChatControlsPolicy& policy() const { return policy_; }

    // The model dropdown's choice; an empty label is ignored. Completes when
    // the view has made its chat again for the label.
    QCoro::Task<> changeModel(QString label);

    // The three mode buttons.
    QCoro::Task<> toggleWebSearchMode();
    QCoro::Task<> toggleNoteSearchMode();
    QCoro::Task<> toggleSpaceSearchMode();
    // The command screen sidebar's "Spaces": the memory rebuilt, then the space
    // chooser; chosen spaces switch space mode on under every model and the
    // other modes, the reference drawers and the web content panel off.
    QCoro::Task<> chooseSpacesFromSidebar();

    // Recomputes whether the web-content banner / panel is offered; writes only a change.
    void updateWebContentPanelVisibility();
    // The rule itself: not web mode, not space mode, the model not "instant"
    // and (command screen) the space files panel closed.
    static bool webContentPanelWanted(const ChatControlsPolicy& policy, const ChatControlsFields& fields);

    // The scope switch: its tap, and its label for the current position.
    void togglePublic();
    QString scopeLabel() const;
    static QString scopeLabel(const ChatControlsPolicy& policy, bool isPublic);

    // The web button looks active (web mode on, or "instant") and whether a tap does anything.
    bool webButtonActive() const;
    bool webButtonTappable() const;

    // Rebuilds the memory from the open room's stored messages (nothing
    // without a signed-in user or an open room). A failed load reaches the
    // caller and leaves the memory as it was.
    QCoro::Task<> preserveMemoryOnModeSwitch();

    // "New Chat" and a room chosen in the chat history, through the host.
    QCoro::Task<> startNewChat();
    QCoro::Task<> selectExistingChatRoom(QString chatId);

private:
    // The web or note toggle after its rebuild: the flag flipped (and, where
    // modes exclude each other, the others off once it is on).
    QCoro::Task<> flipAfterRebuild(bool ChatControlsFields::*mode);
    // The rebuild before a toggle; false when it failed (logged).
    QCoro::Task<bool> rebuildBeforeToggle();
    void turnSpacesOn(const QStringList& spaceIds, bool fromSidebar);

    ChatControlsPolicy policy_;
    ChatControlsHost& host_;
    ChatControlsUi& ui_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

} // namespace vantorel::command
