// The notes screen's collaboration views: the header above the open note,
// the floating buttons at its lower right, and the dialogs and pages they open.

#include "features/notes/views/note_screen.h"

#include "common/services/navigator.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "features/notes/views/merge/create_merge_request_dialog.h"
#include "features/notes/views/merge/merge_request_list_screen.h"
#include "features/notes/views/note_screen/note_chat_dock.h"
#include "features/notes/views/note_screen/note_floating_actions.h"
#include "features/notes/views/note_screen/note_header.h"
#include "features/notes/views/widgets/author_donation_dialog.h"
#include "features/notes/views/widgets/member_selection_dialog.h"
#include "router/route_paths.h"

#include <QCoroSignal>
#include <QStackedWidget>
#include <QTimer>

namespace vantorel::notes {

namespace {

// Pixels kept free right of the buttons, measured from the main column's edge or a docked chat
// panel, and below them.
constexpr int kActionsRight = 16;
constexpr int kActionsBottom = 24;

// Runs a step of the state after the signal that asked for it has returned:
// the header rebuilds the widget that sent it.
void later(NoteScreenState* state, std::function<QCoro::Task<>(NoteScreenState&)> step, const char* what)
{
    // The zero timer fires from the event loop, after the current handler has unwound. With the
    // state as its context the call is dropped if the state dies first, and the QPointer is tested
    // again before the step uses it.
    QTimer::singleShot(0, state, [state = QPointer<NoteScreenState>(state), step = std::move(step), what] {
        async::runDetached([state, step]() -> QCoro::Task<> {
            if (state)
                co_await step(*state);
        }, what);
    });
}

} // namespace

// The handlers hold the state as a raw pointer taken here, so state_ must not be replaced while
// this header is connected.
NoteHeader* NoteScreen::buildNoteHeader(QWidget* parent)
{
    header_ = new NoteHeader(state_->container(), parent);
    NoteScreenState* s = state_.get();
    connect(header_, &NoteHeader::likeTapped, this,
            [s] { later(s, [](NoteScreenState& st) { return st.handleLike(); }, "liking a note"); });
    // The type is captured by value, since the step runs after the signal's argument is gone.
    connect(header_, &NoteHeader::sharingTypeChosen, this, [s](SharingType type) {
        later(s, [type](NoteScreenState& st) { return st.changeSharingType(type); }, "changing the sharing type");
    });
    connect(header_, &NoteHeader::membersTapped, this,
            [s] { later(s, [](NoteScreenState& st) { return st.changeSharedMembers(); }, "changing the members"); });
    return header_;
}

// Needs state_ and chatDock_ to exist already. Besides wiring the buttons it gives the state two
// callbacks, askMergeRequest and askMembers, through which the state awaits the answer of a dialog
// that has this screen as its parent.
void NoteScreen::buildFloatingActions()
{
    floatingActions_ = new NoteFloatingActions(state_->container(), this);
    NoteScreenState* s = state_.get();
    // Unlike later(), this goes without a timer and works on the screen rather than on the state;
    // the QPointer keeps a step from starting on a destroyed screen.
    const auto run = [this](std::function<QCoro::Task<>(NoteScreen&)> step, const char* what) {
        async::runDetached([self = QPointer<NoteScreen>(this), step = std::move(step)]() -> QCoro::Task<> {
            if (self)
                co_await step(*self);
        }, what);
    };
    connect(floatingActions_, &NoteFloatingActions::mergeListRequested, this,
            [run] { run([](NoteScreen& n) { return n.openMergeRequestList(); }, "opening the merge requests"); });
    connect(floatingActions_, &NoteFloatingActions::historyRequested, this,
            [run] { run([](NoteScreen& n) { return n.openMergeRequestHistory(); }, "opening the history"); });
    connect(floatingActions_, &NoteFloatingActions::mergeRequestRequested, this,
            [s] { later(s, [](NoteScreenState& st) { return st.startMergeRequest(); }, "creating a merge request"); });
    connect(floatingActions_, &NoteFloatingActions::donationRequested, this, &NoteScreen::openDonationDialog);
    connect(floatingActions_, &NoteFloatingActions::commentsRequested, this, &NoteScreen::showCommentDialog);
    connect(floatingActions_, &NoteFloatingActions::startChatRequested, this, &NoteScreen::toggleCommentsPanel);
    connect(floatingActions_, &NoteFloatingActions::layoutChanged, this, &NoteScreen::layoutFloatingActions);
    // The note's chat button hides while the panel is open; the column keeps left of a docked panel.
    connect(chatDock_, &NoteChatDock::changed, this, [this] {
        // The flag goes first: hiding or showing the chat button can change the size hint that the
        // layout then reads.
        floatingActions_->setChatPanelOpen(isChatPanelOpen());
        layoutFloatingActions();
    });

    s->askMergeRequest = [this]() { return CreateMergeRequestDialog::ask(this); };
    s->askMembers = [this](QStringList selected, QString ownerId) -> QCoro::Task<std::optional<QStringList>> {
        QPointer<MemberSelectionDialog> dialog(
            new MemberSelectionDialog(state_->container(), selected, std::move(ownerId), this));
        // Closing must not delete the dialog while its answer is still awaited; it is deleted by
        // hand below.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // open() returns at once instead of running its own loop, so the await below is in place
        // before the user can answer.
        dialog->open();
        const std::optional<QStringList> chosen = co_await qCoro(dialog.data(), &MemberSelectionDialog::membersChosen);
        // The dialog may have gone with its parent during the wait. Deletion is deferred because
        // this code can resume from inside the dialog's own signal.
        if (dialog)
            dialog->deleteLater();
        co_return chosen;
    };
}

void NoteScreen::refreshCollab()
{
    const std::optional<NoteModel> note = openNote();
    const QString uid = state_->currentUserId().value_or(QString());
    header_->setNote(note, uid);
    // The buttons get the note only while the note pane is the current page; on another page they
    // get none, although the header still has it.
    floatingActions_->setNote(mainStack_->currentWidget() == notePane_ ? note : std::nullopt, uid);
}

void NoteScreen::layoutFloatingActions()
{
    if (floatingActions_->isHidden())
        return;
    const QSize size = floatingActions_->sizeHint();
    // With the column at x 252, 1148 wide, and a docked panel of 300, right is 1100; buttons 60
    // wide then start at 1100 - 16 - 60 = 1024.
    const int right = mainColumn_->x() + mainColumn_->width() - int(dockedChatPanelWidth());
    floatingActions_->setGeometry(right - kActionsRight - size.width(),
                                  height() - kActionsBottom - size.height(), size.width(), size.height());
    floatingActions_->raise();
    // The chat sheet is modal over the whole screen: the buttons stay beneath it.
    if (QWidget* sheet = chatDock_->bottomSheet())
        sheet->raise();
}

QCoro::Task<> NoteScreen::openMergeRequestList()
{
    // The screen can be destroyed while the pushed page is open, so this is tested before state_
    // is touched again.
    QPointer<NoteScreen> self(this);
    const std::optional<NoteModel> note = openNote();
    common::Navigator* navigator = common::Navigator::of(this);
    // A note that has no id yet, or a screen without a navigator, ends the call quietly.
    if (!note || !note->id || !navigator)
        co_return;
    const QVariant result =
        co_await navigator->push(new MergeRequestListScreen(state_->container(), *note->id, false));
    if (self)
        co_await state_->applyMergeRequestListResult(result);
}

QCoro::Task<> NoteScreen::openMergeRequestHistory()
{
    const std::optional<NoteModel> note = openNote();
    common::Navigator* navigator = common::Navigator::of(this);
    if (!note || !note->id || !navigator)
        co_return;
    // The result is dropped and no member is used after the wait, so this needs no guard on the
    // screen, unlike openMergeRequestList().
    co_await navigator->push(new MergeRequestListScreen(state_->container(), *note->id, true));
}

void NoteScreen::openDonationDialog()
{
    const std::optional<NoteModel> note = openNote();
    if (!note)
        return;
    // The callback runs later, from the dialog, so it checks that the screen still lives and looks
    // up the navigator only then.
    auto* dialog = authorDonationDialog(state_->container(), note->creatorId, [self = QPointer<NoteScreen>(this)] {
        if (common::Navigator* navigator = self ? common::Navigator::of(self) : nullptr)
            navigator->go(router::paths::settings);
    }, this);
    dialog->open();
}

} // namespace vantorel::notes
