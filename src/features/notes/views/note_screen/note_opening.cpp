// Opening notes, the tabs, and the change handler of the open note's editor.

#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "common/utils/tag_utils.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/view_models/note_live_content_provider.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_editor_tools.h"

#include <QVBoxLayout>

namespace vantorel::notes {

namespace {

// Switches the notes screen between notes, PDF tabs and an empty editor, and reacts to changes in
// the open editor. Opening follows one pattern: leaveOpenNote() stores what the old editor holds,
// the selection fields change, replaceController() builds a new controller and editor, and
// refresh() follows. The order matters, because the leaving step reads the open note and
// controller_, which must still belong together. Edits flow from the controller through
// onTextChanged() to live content, tags, temporary saves and the two pop-up menus. The coroutines
// hold a QPointer to the screen, since it may be deleted while they are suspended.
TabItem noteTab(const NoteModel& note)
{
    return TabItem{note.id.value_or(QString()), note.title, TabType::Note, note};
}

// Content that cannot be parsed gives an empty document instead of an exception, because callers
// such as selectNote() are already halfway through switching notes when they ask for it.
Delta contentOf(const QJsonArray& content)
{
    try {
        return Delta::fromJson(content);
    } catch (const std::exception& e) {
        vlog::warn("Unreadable note content: ", e.what());
        return Delta();
    }
}

} // namespace

// Builds a new controller and editor instead of refilling the old ones, so a save that still
// carries the old controller can tell by comparing pointers that its editor is no longer the open
// one.
void NoteScreen::replaceController(const Delta& content, bool readOnly)
{
    QPointer<rich_text::RichTextController> old = controller_;
    QPointer<rich_text::RichTextEditor> oldEditor = editor_;
    auto* next = new rich_text::RichTextController(this);
    // The content goes in before the listener and the signal are connected, so loading a note does
    // not run onTextChanged() and is not taken for an edit.
    next->setDelta(content);
    next->setReadOnly(readOnly);
    controller_ = next;
    next->setChangeListener([this] { onTextChanged(true); });
    connect(next, &rich_text::RichTextController::selectionChanged, this, [this] { onTextChanged(false); });
    editor_ = new rich_text::RichTextEditor(next, notePane_);
    editor_->setObjectName(QStringLiteral("noteEditor"));
    editorHost_->addWidget(editor_);
    tools_->attach(editor_, next);
    if (old) {
        // The old controller lives on until its editor is destroyed. Cutting both connections
        // keeps late events from it out of onTextChanged(), which would apply them to the new
        // note.
        old->setChangeListener({});
        disconnect(old, nullptr, this, nullptr);
    }
    if (oldEditor) {
        oldEditor->hide();
        // The controller owns the document the editor draws: it goes after the editor.
        if (old)
            connect(oldEditor, &QObject::destroyed, old, &QObject::deleteLater);
        oldEditor->deleteLater();
    } else if (old) {
        old->deleteLater();
    }
}

// Must run while the old note is still selected and controller_ is still its controller. It does
// not wait for the save, so callers can switch at once; the snapshot carries its own copy of the
// document.
void NoteScreen::leaveOpenNote()
{
    tools_->beforeLeavingNote(); // a cell being edited is written back first
    // The note left is queued with what its editor holds, and a temporary
    // save still waiting for its timer is written for it now.
    if (tempSaveTimer_.isPending())
        saveTempNoteImmediately();
    if (const auto snapshot = snapshotOfOpenNote())
        queueSaveDetached(*snapshot);
}

// Expects leaveOpenNote() to have run, since the text in the editor is dropped here.
void NoteScreen::clearOpenNote()
{
    selectedNoteIndex_ = -1;
    replaceController(Delta(), false);
    lastTextLength_ = 0;
}

QCoro::Task<> NoteScreen::selectNote(int index)
{
    QPointer<NoteScreen> self(this);
    if (index < 0 || index >= notes_.size())
        co_return;
    // The id is remembered because a row number does not survive the wait below. If row 2 is
    // picked and a note is inserted above it during the save, the id finds the same note at row 3.
    // A note without an id keeps the row it was given.
    const std::optional<QString> wanted = notes_[index].id;
    if (selectedNoteIndex_ != -1 && selectedNoteIndex_ != index) {
        // A failed save does not stop the switch: saveBeforeMovingOn() swallows the error after
        // the save has reported it.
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
    // Picking the note that is already open refreshes its tab and flags but keeps the editor.
    if (index == selectedNoteIndex_ && controller_) {
        // The open note keeps what its editor holds (rebuilding from the
        // stored content would drop what is not saved yet) under the sidebar's rule.
        tabManager_.openTab(noteTab(note));
        isGraphView_ = false;
        showPdfViewer_ = false;
        controller_->setReadOnly(opensReadOnly(note, *uid, noteForkStates_.get(note.id.value_or(QString())),
                                               OpenRule::sidebar));
        sharedNoteBaseline_ = contentOf(note.content);
        sharedNoteEdited_ = false;
        isMergeRequestBarVisible_ = false;
        refresh();
        co_return;
    }
    leaveOpenNote();
    lastTextLength_ = 0;
    tabManager_.openTab(noteTab(note));
    selectedNoteIndex_ = index;
    isGraphView_ = false;
    showPdfViewer_ = false;
    selectedCanvasIndex_ = -1;
    const NoteForkState fork = noteForkStates_.get(note.id.value_or(QString()));
    const Delta content = contentOf(note.content);
    // The same parsed content fills the editor and becomes the baseline that
    // detectUserEditForSharedNote() compares with, so an untouched note shows no difference.
    replaceController(content, opensReadOnly(note, *uid, fork, OpenRule::sidebar));
    sharedNoteBaseline_ = content;
    sharedNoteEdited_ = false;
    isMergeRequestBarVisible_ = false;
    if (drawerOpen_)
        closeDrawer();
    refresh();
}

// Opens a note by id, also one that is not in the list yet. Nothing on the screen changes until
// the note has been found, so a missing user, a failed fetch or an unknown id leaves the previous
// note as it was.
QCoro::Task<> NoteScreen::navigateToNote(QString noteId)
{
    QPointer<NoteScreen> self(this);
    const std::optional<QString> uid = currentUserId();
    if (!uid) {
        vlog::warn("No signed-in user: the note is not opened");
        co_return;
    }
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
        // The list is searched again because it may have gained the note during the fetch;
        // appending without this check could list it twice.
        index = indexOfNote(noteId);
        if (index < 0) {
            notes_.append(*found);
            index = int(notes_.size()) - 1;
        }
    }
    leaveOpenNote();
    const NoteModel note = notes_[index];
    noteTags_.insert(noteId, tag_utils::extractTagsFromDelta(note.content));
    isGraphView_ = false;
    showPdfViewer_ = false;
    selectedPdfId_.reset();
    selectedCanvasIndex_ = -1;
    selectedNoteIndex_ = index;
    const NoteForkState fork = noteForkStates_.get(noteId);
    Delta content = contentOf(note.content);
    // While a fork is being edited, its draft replaces the stored content, so the user continues
    // with the draft.
    if (fork.isForkEditing && fork.tempContent)
        content = contentOf(*fork.tempContent);
    replaceController(content, opensReadOnly(note, *uid, fork, OpenRule::strict));
    // The live content is taken from the controller, not from the stored note, so it matches what
    // the editor holds, including a fork's draft.
    container_.setState(noteLiveContentProvider(noteId), std::optional<QJsonArray>(controller_->toDelta().toJson()));
    if (drawerOpen_)
        closeDrawer();
    refresh();
    // Failures of the relation query are handled inside the call, so they do not keep the quotes
    // from being invalidated afterwards.
    co_await loadCurrentNoteRelations(noteId);
    if (!self)
        co_return;
    container_.invalidate(noteQuotesProvider(noteId));
}

// On failure the list becomes empty, so the relations of the note opened before do not stay on
// display.
QCoro::Task<> NoteScreen::loadCurrentNoteRelations(QString noteId)
{
    QPointer<NoteScreen> self(this);
    std::exception_ptr failure;
    QList<NoteRelationModel> relations;
    try {
        relations = co_await noteRepo_->getRelationsNote(noteId, requireUserId());
    } catch (...) {
        // The exception is carried out of the handler so that the check for a deleted screen comes
        // before anything else.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        vlog::warn("Error loading note relations: ", state::errorFrom(failure).message());
    currentNoteRelations_ = relations;
}

// Makes the screen show the current tab of tabManager_. Without a current tab, or with a note tab
// whose note is not in the list, the screen stays as it is.
void NoteScreen::syncStateFromTab()
{
    const std::optional<TabItem> tab = tabManager_.currentTab();
    if (!tab)
        return;
    switch (tab->type) {
    case TabType::Canvas:
        // Canvases arrive with their area; a canvas tab finds no canvas yet.
        return;
    case TabType::Pdf:
        leaveOpenNote();
        selectedPdfId_ = tab->id;
        showPdfViewer_ = true;
        selectedNoteIndex_ = -1;
        selectedCanvasIndex_ = -1;
        isGraphView_ = false;
        replaceController(Delta(), false);
        refresh();
        return;
    case TabType::Note:
        break;
    }
    // The tab's own copy of the note serves just to find the id. The content comes from notes_,
    // which saves keep up to date, while the copy in the tab dates from when it was made.
    const auto* tabNote = std::get_if<NoteModel>(&tab->item);
    const int index = tabNote && tabNote->id ? indexOfNote(*tabNote->id) : -1;
    const std::optional<QString> uid = currentUserId();
    if (index < 0 || !uid)
        return;
    // When the tab shows the note already selected, nothing is queued here, yet the editor is
    // still rebuilt from the stored content. tapTab() therefore waits for the save before it calls
    // this.
    if (index != selectedNoteIndex_)
        leaveOpenNote();
    const NoteModel note = notes_[index];
    selectedNoteIndex_ = index;
    selectedCanvasIndex_ = -1;
    showPdfViewer_ = false;
    isGraphView_ = false;
    replaceController(contentOf(note.content),
                      opensReadOnly(note, *uid, noteForkStates_.get(note.id.value_or(QString())), OpenRule::strict));
    refresh();
}

// The save has to finish before the tab switches: it updates the note in notes_, from which
// syncStateFromTab() fills the new editor.
QCoro::Task<> NoteScreen::tapTab(int index)
{
    QPointer<NoteScreen> self(this);
    co_await saveBeforeMovingOn();
    if (!self)
        co_return;
    tabManager_.switchTab(index);
    syncStateFromTab();
}

void NoteScreen::closeTab(int index)
{
    const QList<TabItem> tabs = tabManager_.tabs();
    if (index < 0 || index >= tabs.size())
        return;
    tabManager_.closeTab(index);
    // With tabs left, the screen follows whichever one the tab manager now calls current. Closing
    // the last tab falls through to the empty editor.
    if (!tabManager_.tabs().isEmpty()) {
        syncStateFromTab();
        return;
    }
    // Has to come before clearOpenNote(), which resets the selection and replaces the editor whose
    // text is to be saved.
    leaveOpenNote();
    selectedCanvasIndex_ = -1;
    showPdfViewer_ = false;
    selectedPdfId_.reset();
    clearOpenNote();
    refresh();
}

QCoro::Task<> NoteScreen::createNewNote()
{
    QPointer<NoteScreen> self(this);
    co_await saveBeforeMovingOn();
    if (!self)
        co_return;
    const std::optional<QString> uid = currentUserId();
    if (!uid) {
        vlog::warn("No signed-in user: no note is created");
        co_return;
    }
    const QString title = QStringLiteral("Undefined");
    // The fixed title is checked outside any folder, so a second new note there is refused as long
    // as the first still has this title.
    if (hasDuplicateNoteTitle(notes_, std::nullopt, title)) {
        snack(QStringLiteral("같은 레벨에 동일한 노트 제목이 있습니다."), true);
        co_return;
    }
    Delta content;
    // The title is also the first line of the text, because saving derives the title from the
    // text. In a Delta the line format sits on the newline, so the result is "Undefined" followed
    // by a newline with header 1.
    content.insert(title);
    OrderedJson heading = OrderedJson::object();
    heading.insert(QStringLiteral("header"), OrderedJson(1));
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
        snack(QStringLiteral("노트를 만들지 못했습니다: ") + state::errorFrom(failure).message(), true);
        co_return;
    }
    // Without an id from the repository the note could be neither found nor saved later, so it is
    // not added to the list.
    if (!id)
        co_return;
    note.id = id;
    // The note joins the list first, so navigateToNote() finds it there and does not fetch.
    notes_.append(note);
    isGraphView_ = false;
    showPdfViewer_ = false;
    selectedPdfId_.reset();
    selectedCanvasIndex_ = -1;
    co_await navigateToNote(*id);
}

// Runs for content changes with true and for selection changes with false. One keystroke can cause
// both, so the costly work on the document depends on the flag, and the menu logic depends on the
// text length.
void NoteScreen::onTextChanged(bool contentChanged)
{
    const std::optional<NoteModel> note = openNote();
    if (!note || !controller_)
        return;
    rich_text::RichTextController& c = *controller_;

    // Live content, tags, the temporary-save timer and the shared-note check.
    if (note->id) {
        // The timer's callback reads the editor when it runs, so it stores the text of that moment
        // and not of this event.
        tempSaveTimer_.call([this] { saveTempNoteImmediately(); });
        if (contentChanged) {
            tools_->contentChanged(); // tags and table ids of what changed
            const Delta document = c.toDelta();
            const QJsonArray live = document.toJson();
            container_.setState(noteLiveContentProvider(*note->id), std::optional<QJsonArray>(live));
            noteTags_.insert(*note->id, tag_utils::extractTagsFromDelta(live));
            detectUserEditForSharedNote(*note, document);
        }
    }

    // The selection toolbar follows an empty or non-empty selection 50 ms later.
    const rich_text::TextSelection selection = c.selection();
    const bool nonEmpty = !selection.isCollapsed();
    // hasTextSelection_ holds the last settled state and changes in settleSelection(), not here.
    if (nonEmpty != hasTextSelection_) {
        pendingSelection_ = nonEmpty;
        selectionTimer_.start();
    }

    const std::optional<QString> uid = currentUserId();
    if (!uid)
        return;
    const NoteForkState fork = noteForkStates_.get(note->id.value_or(QString()));
    // This step can lock the editor but does not unlock it. The rule is applied again on each
    // event because the fork state may have changed since the note was opened. A read-only note
    // gets no menus.
    if (opensReadOnly(*note, *uid, fork, OpenRule::sidebar)) {
        if (!c.isReadOnly())
            c.setReadOnly(true);
        return;
    }

    const QString text = c.plainText();
    const qsizetype length = text.size();
    // Moving the caret leaves the length as it was and ends here, so walking past an old "@" or
    // "/" opens nothing. Replacing one character by another also ends here.
    if (length == lastTextLength_)
        return;
    lastTextLength_ = length;

    const qsizetype cursor = selection.base;
    // At position 0 there is no character before the caret, and a caret beyond the text would make
    // at() read out of range.
    if (cursor <= 0 || cursor > length)
        return;
    const QChar typed = text.at(cursor - 1);
    const bool atEnd = cursor == length;
    const QChar next = atEnd ? QChar() : text.at(cursor);
    // A trigger counts at the end of the text or before white space other than a plain space. With
    // the caret right after "@", a following newline is accepted, while "@b" and "@ b" are not.
    const bool free = atEnd || (next.isSpace() && next != QLatin1Char(' '));

    if (typed == QLatin1Char('@')) {
        if (free) {
            isItemDropdownVisible_ = true;
            emit itemPickerRequested(cursor);
        } else {
            if (isItemDropdownVisible_) {
                isItemDropdownVisible_ = false;
                emit itemPickerHidden();
            }
            return;
        }
    } else if (isItemDropdownVisible_) {
        // Any other character before the caret closes the picker, whether the "@" was deleted or
        // more text was typed after it.
        isItemDropdownVisible_ = false;
        emit itemPickerHidden();
    }

    if (typed == QLatin1Char('/') && free) {
        isSlashMenuVisible_ = true;
        // The argument tells whether the slash starts its line. In "ab", newline, "/" the caret is
        // at 4 and the slash at 3, where the line starts, so it is true. In "ab /" the line starts
        // at 0, so it is false.
        emit slashMenuRequested(c.lineStart(cursor - 1) == cursor - 1);
    } else if (isSlashMenuVisible_) {
        isSlashMenuVisible_ = false;
        emit slashMenuHidden();
        if (editor_)
            editor_->setFocus();
    }
}

// Both menus belong to a caret position, so they close whichever way the selection settled.
void NoteScreen::settleSelection(bool nonEmpty)
{
    hasTextSelection_ = nonEmpty;
    tools_->selectionSettled(nonEmpty);
    if (isSlashMenuVisible_) {
        isSlashMenuVisible_ = false;
        emit slashMenuHidden();
        if (editor_)
            editor_->setFocus();
    }
    if (isItemDropdownVisible_) {
        isItemDropdownVisible_ = false;
        emit itemPickerHidden();
    }
}

void NoteScreen::detectUserEditForSharedNote(const NoteModel& note, const Delta& document)
{
    // The flags come first: once the bar is up, a keystroke compares no documents.
    if (sharedNoteEdited_ || isMergeRequestBarVisible_)
        return;
    // Someone editing a fork already works on a separate draft, so no merge request bar is raised.
    if (noteForkStates_.get(note.id.value_or(QString())).isForkEditing)
        return;
    if (note.sharingType == SharingType::Private)
        return;
    if (!differsBeyondTags(document, sharedNoteBaseline_))
        return;
    // Set before the bar is shown, so later edits return at the first check until selectNote()
    // resets the flag.
    sharedNoteEdited_ = true;
    showMergeRequestBar();
}

// Gives the first match or -1. A note without an id matches nothing, not even an empty string.
int NoteScreen::indexOfNote(const QString& id) const
{
    for (int i = 0; i < notes_.size(); ++i) {
        if (notes_[i].id == id)
            return i;
    }
    return -1;
}

// The pointer goes into notes_ and is valid just until the list changes. Do not keep it across a
// co_await; copy the note or look it up again.
NoteModel* NoteScreen::noteById(const QString& id)
{
    const int index = indexOfNote(id);
    return index < 0 ? nullptr : &notes_[index];
}

} // namespace vantorel::notes
