// The notes screen's state: the start, the lists, opening notes, the tabs,
// and the change handler of the open note's document.

#include "features/notes/view_models/note_screen_state.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/services/backend_providers.h"
#include "common/services/signed_in_user.h"
#include "common/utils/tag_utils.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/services/inline_tag_styles.h"
#include "features/notes/view_models/note_live_content_provider.h"
#include "features/notes/view_models/note_screen/note_images.h"
#include "features/notes/view_models/note_screen/temp_note_store.h"

namespace vantorel::notes {

namespace {

TabItem noteTab(const NoteModel& note)
{
    // The tab holds its own copy of the note, which can fall behind the list; syncStateFromTab
    // therefore takes just the id from it. A note without an id gets an empty tab id.
    return TabItem{note.id.value_or(QString()), note.title, TabType::Note, note};
}

Delta contentOf(const QJsonArray& content)
{
    return documentOrEmpty(content);
}

} // namespace

NoteScreenState::NoteScreenState(state::ProviderContainer& container, NoteScreenOptions options, QObject* parent)
    : QObject(parent), container_(container), options_(options), tempSaveTimer_(options.tempSaveDelay),
      saveQueue_(this, [this](NoteSaveSnapshot snapshot) { return performSaveIfNeeded(std::move(snapshot)); })
{
    noteRepo_ = container_.read(noteRepository);
    images_ = std::make_unique<NoteImages>(common::backendClient(container_));
    if (const auto uid = currentUserId())
        currentUserId_ = *uid;
    // The screen's account: what it leaves unsaved is kept for that account
    // only, also when the screen goes because the account signed out.
    tempStore_ = std::make_unique<TempNoteStore>(container_.read(notePreferencesProvider), currentUserId_);
    selectionTimer_.setSingleShot(true);
    selectionTimer_.setInterval(options_.selectionSettleDelay);
    connect(&selectionTimer_, &QTimer::timeout, this, [this] { settleSelection(pendingSelection_); });
    // There is no earlier document to release on this first call; it gives the screen an empty,
    // editable controller before any note is opened.
    replaceController(Delta(), false);
}

NoteScreenState::~NoteScreenState()
{
    // The timer dies with the screen, so a save it still holds is written now, while the document
    // and the store exist.
    if (tempSaveTimer_.isPending())
        saveTempNoteImmediately();
    // The listener is a plain callback holding this, which Qt does not disconnect by itself. A
    // controller that outlives this destructor body, as a child object does, would otherwise call
    // into a destroyed screen.
    if (controller_)
        controller_->setChangeListener({});
}

std::optional<QString> NoteScreenState::currentUserId() const
{
    const QString id = container_.read(common::signedInUserIdProvider);
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

QString NoteScreenState::requireUserId() const
{
    // The error leaves through the caller: loadNotes and loadFolders pass it on to start, while
    // loadCurrentNoteRelations catches it and logs.
    const auto uid = currentUserId();
    if (!uid)
        throw Error(QStringLiteral("로그인이 필요합니다"), QStringLiteral("auth"));
    return *uid;
}

rich_text::RichTextController* NoteScreenState::controller() const
{
    return controller_;
}

std::optional<NoteModel> NoteScreenState::openNote() const
{
    // An index of -1 stands for no open note, as while a PDF is shown. The result is a copy, so
    // changing it does not touch the list; noteById gives access to the stored note.
    if (selectedNoteIndex_ < 0 || selectedNoteIndex_ >= notes_.size())
        return std::nullopt;
    return notes_[selectedNoteIndex_];
}

void NoteScreenState::notify()
{
    // The published list is refreshed before the signal, so a receiver reading it sees the same
    // notes as the screen.
    lists_.notes = notes_;
    emit changed();
}

void NoteScreenState::selectionShownAtOnce()
{
    // A settle still waiting would overwrite the flag with an older selection and hide the menus,
    // so it is dropped. With the flag already true, onTextChanged sees no difference for the same
    // selection and starts no new timer.
    selectionTimer_.stop();
    hasTextSelection_ = true;
}

// The start and the lists.

QCoro::Task<> NoteScreenState::start()
{
    // The screen can be destroyed while a coroutine is suspended. The guard is null after that, so
    // it is tested after a co_await before a member is touched; the other coroutines here follow
    // the same rule.
    QPointer<NoteScreenState> self(this);
    loadError_.clear();
    std::exception_ptr failure;
    try {
        co_await loadNotes();
        if (self)
            co_await loadFolders();
    } catch (...) {
        // The failure is kept until the guard has been tested, since reporting it touches members.
        // A failed note load also skips the folders, but the steps after it still run.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The start goes on: the lists stay as they are and the sidebar offers a retry.
        loadError_ = QStringLiteral("노트를 불러오지 못했습니다: ") + messageOf(failure);
        vlog::warn(loadError_);
        notify();
    }
    co_await loadCanvases();
    if (self)
        co_await loadPdfDocuments();
    if (!self)
        co_return;
    co_await loadLinkLists();
    if (!self)
        co_return;
    // Recovery comes after the lists are loaded, and started() after recovery, so its receivers
    // find the start finished even when the notes could not be fetched.
    co_await checkAndRecoverTempSave();
    if (!self)
        co_return;
    started_ = true;
    emit started();
}

QCoro::Task<> NoteScreenState::loadNotes()
{
    QPointer<NoteScreenState> self(this);
    const QString uid = requireUserId();
    // The store is bound to one user id, so another account needs another store. It is swapped
    // together with currentUserId_ before the fetch, even if that fetch then fails.
    if (uid != currentUserId_)
        tempStore_ = std::make_unique<TempNoteStore>(container_.read(notePreferencesProvider), uid);
    currentUserId_ = uid;
    const QList<NoteModel> mine = co_await noteRepo_->fetchMyNotes(uid);
    if (!self)
        co_return;
    // Notes of others opened during this visit stay; the open note is found again by id.
    const std::optional<QString> openId = openNote() ? openNote()->id : std::nullopt;
    QList<NoteModel> next = mine;
    for (const NoteModel& n : notes_) {
        // With a (own) and x (someone else's) in the list and b, a fetched, the result is b, a, x.
        // An own note missing from the fetch is dropped, and a foreign one that was fetched is not
        // added twice.
        if (n.creatorId != uid && n.id && std::none_of(next.begin(), next.end(), [&](const NoteModel& m) { return m.id == n.id; }))
            next.append(n);
    }
    notes_ = next;
    noteTags_.clear();
    for (const NoteModel& n : notes_) {
        if (n.id)
            noteTags_.insert(*n.id, tag_utils::extractTagsFromDelta(n.content));
    }
    // The merge can shift positions, so the old index may point at another note.
    selectedNoteIndex_ = openId ? indexOfNote(*openId) : -1;
    // The open note is no longer in the list; its document is replaced by an empty one, or the
    // editor would show text that belongs to no entry.
    if (openId && selectedNoteIndex_ < 0)
        clearOpenNote();
    notify();
}

QCoro::Task<> NoteScreenState::loadFolders()
{
    QPointer<NoteScreenState> self(this);
    const QList<FolderModel> folders = co_await noteRepo_->fetchMyFolders(requireUserId());
    if (!self)
        co_return;
    // The old folders stay until the fetch has succeeded; an error goes to the caller and leaves
    // them untouched.
    folders_ = folders;
    notify();
}

QCoro::Task<> NoteScreenState::loadCurrentNoteRelations(QString noteId)
{
    QPointer<NoteScreenState> self(this);
    std::exception_ptr failure;
    QList<NoteRelationModel> relations;
    try {
        relations = co_await noteRepo_->getRelationsNote(noteId, requireUserId());
    } catch (...) {
        // After a failure the list stays empty and is stored that way, so relations of the note
        // before are not shown for this one.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        vlog::warn("Error loading note relations: ", messageOf(failure));
    currentNoteRelations_ = relations;
}

// The document and leaving a note.

void NoteScreenState::replaceController(const Delta& content, bool readOnly)
{
    QPointer<rich_text::RichTextController> old = controller_;
    auto* next = new rich_text::RichTextController(this);
    // Content, tag styles and the read-only flag are set before the listener is attached below, so
    // filling the document does not count as a user's edit.
    next->setDelta(content);
    // Tags are styled before any view lays the document out: styling it
    // later would be an edit of every tagged line while the layout goes on.
    applyInlineTagStylesEverywhere(*next);
    next->setReadOnly(readOnly);
    // This must run while controller_ still points at the document being left.
    keepLeftLiveContent();
    controller_ = next;
    next->setChangeListener([this] { onTextChanged(true); });
    connect(next, &rich_text::RichTextController::selectionChanged, this, [this] { onTextChanged(false); });
    // Receivers get the old controller while it is still alive and connected, and can move their
    // views to the new one before it is released below.
    emit controllerReplaced(old);
    if (!old)
        return;
    old->setChangeListener({});
    disconnect(old, nullptr, this, nullptr);
    // deleteLater waits for the event loop, as the old controller may be in the middle of a call
    // that led here. One that has been given another parent is left to that parent.
    if (old->parent() == this)
        old->deleteLater();
}

void NoteScreenState::leaveOpenNote()
{
    // Listeners are told first, so what they still put into the document reaches both saves below.
    // Call this before the index or controller changes, because the snapshot describes the note
    // open at this moment; the caller then opens or clears, as nothing is reset here.
    emit aboutToLeaveNote();
    // The note left is queued with what its document holds, and a temporary
    // save still waiting for its timer is written for it now.
    if (tempSaveTimer_.isPending())
        saveTempNoteImmediately();
    if (const auto snapshot = snapshotOfOpenNote())
        queueSaveDetached(*snapshot);
}

void NoteScreenState::clearOpenNote()
{
    // Nothing is saved here, so callers that want to keep the text run leaveOpenNote first. The
    // index is reset before the swap so that receivers of controllerReplaced find no open note.
    selectedNoteIndex_ = -1;
    replaceController(Delta(), false);
    lastTextLength_ = 0;
}

void NoteScreenState::openAt(int index, const Delta& content, bool readOnly)
{
    // Set before the swap, so receivers of controllerReplaced already see the new note through
    // openNote(). An index of -1 gives a document that belongs to no note, as for a PDF tab.
    selectedNoteIndex_ = index;
    replaceController(content, readOnly);
    // Every way of opening a note starts the shared-note check afresh against
    // what was opened: a flag left from the note before would hide the bar.
    sharedNoteBaseline_ = content;
    sharedNoteEdited_ = false;
    isMergeRequestBarVisible_ = false;
}

// Opening and the tabs.

QCoro::Task<> NoteScreenState::selectNote(int index)
{
    QPointer<NoteScreenState> self(this);
    if (index < 0 || index >= notes_.size())
        co_return;
    // The id is remembered because the position given may be stale once the waits below are over.
    const std::optional<QString> wanted = notes_[index].id;
    co_await leaveOpenCanvas(std::chrono::milliseconds(50));
    if (!self)
        co_return;
    if (selectedNoteIndex_ != -1 && selectedNoteIndex_ != index) {
        co_await saveBeforeMovingOn();
        if (!self)
            co_return;
    }
    // Positions are read again: the list may have changed meanwhile.
    if (wanted)
        index = indexOfNote(*wanted);
    if (index < 0 || index >= notes_.size())
        co_return;
    const std::optional<QString> uid = currentUserId();
    if (!uid) {
        vlog::warn("No signed-in user: the note is not opened");
        co_return;
    }
    const NoteModel note = notes_[index];
    if (index == selectedNoteIndex_ && controller_) {
        // The open note keeps what its document holds (rebuilding from the
        // stored content would drop what is not saved yet) under the sidebar's rule.
        tabManager_.openTab(noteTab(note));
        isGraphView_ = false;
        showPdfViewer_ = false;
        controller_->setReadOnly(opensReadOnly(note, *uid, noteForkStates_.get(note.id.value_or(QString())),
                                               OpenRule::sidebar));
        // The list's content becomes the baseline again, not the document's, so text typed but not
        // yet in the list counts as a difference at the next edit.
        sharedNoteBaseline_ = contentOf(note.content);
        sharedNoteEdited_ = false;
        isMergeRequestBarVisible_ = false;
        notify();
        co_return;
    }
    leaveOpenNote();
    // Zero lets the first edit of the new document pass the length test in onTextChanged, even if
    // its text is exactly as long as the last note's.
    lastTextLength_ = 0;
    tabManager_.openTab(noteTab(note));
    isGraphView_ = false;
    showPdfViewer_ = false;
    selectedCanvasIndex_ = -1;
    const NoteForkState fork = noteForkStates_.get(note.id.value_or(QString()));
    const Delta content = contentOf(note.content);
    openAt(index, content, opensReadOnly(note, *uid, fork, OpenRule::sidebar));
    emit noteOpened();
    notify();
}

QCoro::Task<> NoteScreenState::navigateToNote(QString noteId)
{
    QPointer<NoteScreenState> self(this);
    const std::optional<QString> uid = currentUserId();
    if (!uid) {
        vlog::warn("No signed-in user: the note is not opened");
        co_return;
    }
    // A note missing from the list is looked for among all readable ones and appended. Unlike
    // selectNote, this method makes no tab call itself.
    int index = indexOfNote(noteId);
    if (index < 0) {
        const QList<NoteModel> readable = co_await noteRepo_->fetchAllAccessibleNotes();
        if (!self)
            co_return;
        const auto found =
            std::find_if(readable.begin(), readable.end(), [&](const NoteModel& n) { return n.id == noteId; });
        if (found == readable.end()) {
            // The previous note stays open.
            vlog::info("Note not found: ", noteId);
            co_return;
        }
        // Looked up again after the fetch: another call may have added the note meanwhile, and
        // appending it blindly would list it twice.
        index = indexOfNote(noteId);
        if (index < 0) {
            notes_.append(*found);
            index = int(notes_.size()) - 1;
        }
    }
    if (selectedCanvasIndex_ != -1) {
        co_await leaveOpenCanvas(std::chrono::milliseconds(50));
        if (!self)
            co_return;
        // Leaving the canvas suspends, so the position is looked up once more; a note that has
        // vanished ends the call with nothing opened.
        index = indexOfNote(noteId);
        if (index < 0)
            co_return;
    }
    leaveOpenNote();
    const NoteModel note = notes_[index];
    noteTags_.insert(noteId, tag_utils::extractTagsFromDelta(note.content));
    staleTagsOfLeftNotes_.remove(noteId);
    isGraphView_ = false;
    showPdfViewer_ = false;
    selectedPdfId_.reset();
    selectedCanvasIndex_ = -1;
    const NoteForkState fork = noteForkStates_.get(noteId);
    // While a fork is being edited its temporary content is shown instead of the note's own.
    // openAt takes the same content as baseline, so the fork's earlier changes do not count as new
    // edits.
    Delta content = contentOf(note.content);
    if (fork.isForkEditing && fork.tempContent)
        content = contentOf(*fork.tempContent);
    openAt(index, content, opensReadOnly(note, *uid, fork, OpenRule::strict));
    showLiveContent(noteId);
    emit noteOpened();
    notify();
    // Relations load after notify(), so the document is on screen without waiting for them. A
    // failure is logged inside, and the quotes are still invalidated.
    co_await loadCurrentNoteRelations(noteId);
    if (!self)
        co_return;
    container_.invalidate(noteQuotesProvider(noteId));
}

void NoteScreenState::syncStateFromTab()
{
    // Brings the screen in line with the tab manager's current tab, so call it after the tab has
    // changed. An open canvas is not closed down here; tapTab and closeTab do that beforehand.
    const std::optional<TabItem> tab = tabManager_.currentTab();
    if (!tab)
        return;
    switch (tab->type) {
    case TabType::Canvas: {
        const auto* tabCanvas = std::get_if<canvas::CanvasModel>(&tab->item);
        const int at = tabCanvas ? indexOfCanvas(*tabCanvas) : -1;
        // A canvas that is no longer in the list leaves everything as it was, with the note still
        // open.
        if (at < 0)
            return;
        if (selectedNoteIndex_ != -1) {
            leaveOpenNote();
            clearOpenNote();
        }
        selectedCanvasIndex_ = at;
        showPdfViewer_ = false;
        isGraphView_ = false;
        notify();
        return;
    }
    case TabType::Pdf:
        leaveOpenNote();
        selectedPdfId_ = tab->id;
        showPdfViewer_ = true;
        selectedCanvasIndex_ = -1;
        isGraphView_ = false;
        // The empty document replaces the note just left, so typing cannot reach that note while
        // the PDF is shown.
        openAt(-1, Delta(), false);
        notify();
        return;
    case TabType::Note:
        break;
    }
    const auto* tabNote = std::get_if<NoteModel>(&tab->item);
    // The note is found by the tab's id and its content is then read from the list, which can be
    // newer than the tab's copy.
    const int index = tabNote && tabNote->id ? indexOfNote(*tabNote->id) : -1;
    const std::optional<QString> uid = currentUserId();
    if (index < 0 || !uid)
        return;
    const NoteModel note = notes_[index];
    const bool readOnly =
        opensReadOnly(note, *uid, noteForkStates_.get(note.id.value_or(QString())), OpenRule::strict);
    selectedCanvasIndex_ = -1;
    showPdfViewer_ = false;
    isGraphView_ = false;
    if (index == selectedNoteIndex_ && controller_) {
        // The open note keeps what its document holds, under the tab's rule.
        controller_->setReadOnly(readOnly);
    } else {
        leaveOpenNote();
        openAt(index, contentOf(note.content), readOnly);
    }
    notify();
}

QCoro::Task<> NoteScreenState::tapTab(int index)
{
    QPointer<NoteScreenState> self(this);
    co_await saveBeforeMovingOn();
    if (!self)
        co_return;
    // The open canvas is left first: its last scene stored, its editor cleaned up.
    const QList<TabItem> tabs = tabManager_.tabs();
    if (selectedCanvasIndex_ != -1 && index >= 0 && index < tabs.size() && index != tabManager_.currentIndex()) {
        // The tab itself is kept, since tabs may open, close or move during the wait. Its position
        // is searched again after it, and a tab closed meanwhile ends the call.
        const TabItem wanted = tabs[index];
        co_await leaveOpenCanvas(std::chrono::milliseconds(wanted.type == TabType::Canvas ? 300 : 50));
        if (!self)
            co_return;
        index = int(tabManager_.tabs().indexOf(wanted));
        if (index < 0)
            co_return;
    }
    tabManager_.switchTab(index);
    syncStateFromTab();
}

void NoteScreenState::closeTab(int index)
{
    const QList<TabItem> tabs = tabManager_.tabs();
    if (index < 0 || index >= tabs.size())
        return;
    const int current = tabManager_.currentIndex();
    if (index == current && selectedCanvasIndex_ != -1) {
        // The open canvas is left first; the tab closes after.
        const TabItem closing = tabs[index];
        // Leaving a canvas has to be awaited, which this plain method cannot do, so the closing is
        // finished in a detached coroutine. The second call counts on selectedCanvasIndex_ being
        // reset by then; otherwise it would end up here again. A tab that is gone gives -1, which
        // the range check turns away.
        async::runDetached([self = QPointer<NoteScreenState>(this), closing]() -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await self->leaveOpenCanvas(std::chrono::milliseconds(50));
            if (self)
                self->closeTab(int(self->tabManager_.tabs().indexOf(closing)));
        }, "closing a canvas tab");
        return;
    }
    tabManager_.closeTab(index);
    if (!tabManager_.tabs().isEmpty()) {
        // Closing another tab leaves the current one, and what is open, as they are.
        if (index != current) {
            notify();
            return;
        }
        syncStateFromTab();
        return;
    }
    // The last tab is closed. The note is left before it is cleared, because the snapshot needs
    // the index and the document that clearOpenNote drops.
    leaveOpenNote();
    selectedCanvasIndex_ = -1;
    showPdfViewer_ = false;
    selectedPdfId_.reset();
    clearOpenNote();
    notify();
}

QCoro::Task<> NoteScreenState::createNewNote()
{
    QPointer<NoteScreenState> self(this);
    co_await saveBeforeMovingOn();
    if (!self)
        co_return;
    co_await leaveOpenCanvas(std::chrono::milliseconds(50));
    if (!self)
        co_return;
    const std::optional<QString> uid = currentUserId();
    if (!uid) {
        vlog::warn("No signed-in user: no note is created");
        co_return;
    }
    const QString title = QStringLiteral("Undefined");
    // New notes start at the top level, so a second one is refused as long as an "Undefined" note
    // is there; renaming the first or moving it into a folder frees the title.
    if (hasDuplicateNoteTitle(notes_, std::nullopt, title)) {
        emit message(QStringLiteral("같은 레벨에 동일한 노트 제목이 있습니다."), true);
        co_return;
    }
    Delta content;
    content.insert(title);
    OrderedJson heading = OrderedJson::object();
    heading.insert(QStringLiteral("header"), OrderedJson(1));
    // A Delta keeps line formats on the line break, so the header attribute goes on "\n" and makes
    // the title line before it a level 1 heading.
    content.insert(QStringLiteral("\n"), heading);
    NoteModel note;
    note.title = title;
    note.content = content.toJson();
    note.creatorId = *uid;
    note.createdAt = QDateTime::currentDateTime();
    note.sharingType = SharingType::Private;
    std::optional<QString> id;
    std::exception_ptr failure;
    try {
        id = co_await noteRepo_->insertNote(note);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        emit message(QStringLiteral("노트를 만들지 못했습니다: ") + messageOf(failure), true);
        co_return;
    }
    if (!id)
        co_return;
    note.id = id;
    // Adding the note first lets navigateToNote find it in the list and spares fetching all
    // readable notes.
    notes_.append(note);
    isGraphView_ = false;
    showPdfViewer_ = false;
    selectedPdfId_.reset();
    selectedCanvasIndex_ = -1;
    co_await navigateToNote(*id);
}

// The change handler.

void NoteScreenState::onTextChanged(bool edited)
{
    // Called with true for changes of the document and with false for selection changes. Without
    // an open note, as behind a PDF tab, nothing is saved or shown.
    const std::optional<NoteModel> note = openNote();
    if (!note || !controller_)
        return;
    rich_text::RichTextController& c = *controller_;

    // Live content, tags, the temporary-save timer and the shared-note check.
    if (note->id) {
        // Caret moves arrive here too, so they also schedule a temporary save; the live content
        // and the shared-note check react to edits alone.
        tempSaveTimer_.call([this] { saveTempNoteImmediately(); });
        if (edited) {
            emit contentChanged(); // tags and table ids of what changed
            markLiveContentStale(*note->id);
            detectUserEditForSharedNote(*note, c.toDelta());
        }
    }

    // The selection toolbar follows an empty or non-empty selection 50 ms later.
    const rich_text::TextSelection selection = c.selection();
    const bool nonEmpty = !selection.isCollapsed();
    if (nonEmpty != hasTextSelection_) {
        pendingSelection_ = nonEmpty;
        selectionTimer_.start();
    }

    const std::optional<QString> uid = currentUserId();
    if (!uid)
        return;
    const NoteForkState fork = noteForkStates_.get(note->id.value_or(QString()));
    // The rule is asked again on each call, so a changed fork state takes effect without reopening
    // the note. This turns read-only on but not off; that is left to the opening paths.
    if (opensReadOnly(*note, *uid, fork, OpenRule::sidebar)) {
        if (!c.isReadOnly())
            c.setReadOnly(true);
        return;
    }

    // Only the characters around the caret are looked at, not the whole text.
    const qsizetype length = c.length();
    // An unchanged length means a caret move or an equally long replacement, and the menus stay as
    // they are. Deletions do pass: removing "b" from "@b" puts the caret after "@" and asks for
    // the picker again.
    if (length == lastTextLength_)
        return;
    lastTextLength_ = length;

    const qsizetype cursor = selection.base;
    // Beyond this test cursor lies between 1 and length, which makes cursor - 1 a valid position.
    if (cursor <= 0 || cursor > length)
        return;
    const QChar typed = c.characterAt(cursor - 1);
    const bool atEnd = cursor == length;
    const QChar next = atEnd ? QChar() : c.characterAt(cursor);
    // The trigger counts at the end of the text or before white space other than a plain space:
    // "@" before a line break is free, "@" before " home" or "home" is not.
    const bool free = atEnd || (next.isSpace() && next != QLatin1Char(' '));

    if (typed == QLatin1Char('@')) {
        if (free) {
            isItemDropdownVisible_ = true;
            emit itemPickerRequested(cursor);
        } else {
            hideItemPicker();
            return;
        }
    } else {
        hideItemPicker();
    }

    if (typed == QLatin1Char('/') && free) {
        isSlashMenuVisible_ = true;
        // True when the slash opens its line: with the slash at 5 and the line starting at 5 it
        // is, with a line starting at 4 it is not.
        emit slashMenuRequested(c.lineStart(cursor - 1) == cursor - 1);
    } else {
        hideSlashMenu();
    }
}

void NoteScreenState::hideSlashMenu()
{
    // onTextChanged calls this for ordinary characters too; the test keeps the signal to the
    // moment a visible menu closes.
    if (!isSlashMenuVisible_)
        return;
    isSlashMenuVisible_ = false;
    emit slashMenuHidden();
}

void NoteScreenState::hideItemPicker()
{
    if (!isItemDropdownVisible_)
        return;
    isItemDropdownVisible_ = false;
    emit itemPickerHidden();
}

void NoteScreenState::settleSelection(bool nonEmpty)
{
    hasTextSelection_ = nonEmpty;
    emit selectionSettled(nonEmpty);
    // Both menus belong to typing at a caret, so they close whenever a selection change has
    // settled, including one that ends in a bare caret.
    hideSlashMenu();
    hideItemPicker();
}

void NoteScreenState::detectUserEditForSharedNote(const NoteModel& note, const Delta& document)
{
    // The flags come first: once the bar is up, a keystroke compares no documents.
    if (sharedNoteEdited_ || isMergeRequestBarVisible_)
        return;
    if (noteForkStates_.get(note.id.value_or(QString())).isForkEditing)
        return;
    if (note.sharingType == SharingType::Private)
        return;
    // Comparing whole documents is the costly test and comes last. The baseline is the content
    // before replaceController styled its tags, so the comparison has to look past tags.
    if (!differsBeyondTags(document, sharedNoteBaseline_))
        return;
    sharedNoteEdited_ = true;
    isMergeRequestBarVisible_ = true;
    emit mergeRequestBarShown();
}

int NoteScreenState::indexOfNote(const QString& id) const
{
    for (int i = 0; i < notes_.size(); ++i) {
        // A note without an id matches no text, not even an empty one.
        if (notes_[i].id == id)
            return i;
    }
    return -1;
}

NoteModel* NoteScreenState::noteById(const QString& id)
{
    const int index = indexOfNote(id);
    // The pointer goes into the list and holds until notes_ is next changed or replaced, so do not
    // keep it across a co_await.
    return index < 0 ? nullptr : &notes_[index];
}

void NoteScreenState::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationInactive || state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        if (!openNote())
            return;
        // The local copy is written at once, before the detached save, which may not finish if the
        // system suspends or ends the application.
        saveTempNoteImmediately();
        async::runDetached([self = QPointer<NoteScreenState>(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->saveNote();
        }, "saving on leaving the window");
    } else if (state == Qt::ApplicationActive) {
        async::runDetached([self = QPointer<NoteScreenState>(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->checkAndRecoverTempSave();
        }, "recovery scan");
    }
}

} // namespace vantorel::notes
