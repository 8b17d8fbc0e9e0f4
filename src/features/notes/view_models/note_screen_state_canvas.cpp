// The notes screen's canvases: opening and leaving them, storing the scenes
// the canvas editor hands over, creating, renaming, deleting and moving them.

#include "features/notes/view_models/note_screen_state.h"

#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/canvas/repositories/canvas_repository.h"
#include "features/canvas/view_models/canvas_view_model.h"

#include <QCoroTimer>

namespace vantorel::notes {

using canvas::CanvasModel;
using namespace std::chrono_literals;

namespace {

// Until its first store returns an id a canvas is known by its creation time.
QString newCanvasKey(const CanvasModel& c)
{
    // Milliseconds since the epoch: a canvas created at 1700000000000 ms gets "new-1700000000000".
    // The key depends on createdAt alone, so it stays the same after the id arrives, provided
    // createdAt is kept through every copy of the record.
    return QStringLiteral("new-") + QString::number(c.createdAt.toMSecsSinceEpoch());
}

// One canvas can have stores under both names: a create runs under the creation-time key, updates
// made once the id is known run under the id. That is why settleCanvasStores looks at both.
QString storeKey(const CanvasModel& c) { return c.id ? *c.id : newCanvasKey(c); }

QString idForLog(const CanvasModel& c) { return c.id.value_or(QStringLiteral("신규")); }

// The fallback id has the same form as canvasKeyId, so deleteCanvas can match a tab to an editor
// key. Without an id, the canvas at index 2 gets "canvas-2"; that name follows the position, not
// the canvas.
TabItem canvasTab(const CanvasModel& c, int index)
{
    return TabItem{c.id.value_or(QStringLiteral("canvas-") + QString::number(index)), c.title, TabType::Canvas, c};
}

} // namespace

// Returns a copy rather than a reference, so a coroutine can hold it across a co_await while the
// list is replaced, and find the entry again with indexOfCanvas.
std::optional<CanvasModel> NoteScreenState::openCanvas() const
{
    if (selectedCanvasIndex_ < 0 || selectedCanvasIndex_ >= lists_.canvases.size())
        return std::nullopt;
    return lists_.canvases[selectedCanvasIndex_];
}

// The index is not checked here; callers make sure it lies within the list. For a canvas without
// an id the result depends on its position, so read it before the entry is removed or receives its
// id.
QString NoteScreenState::canvasKeyId(int index) const
{
    const CanvasModel& c = lists_.canvases[index];
    return c.id.value_or(QStringLiteral("canvas-") + QString::number(index));
}

// Returns 0 for an index outside the list; real keys start at 1 and count up, so 0 never names an
// editor. Asking again for the same key id returns the number already given.
int NoteScreenState::excalidrawKey(int index)
{
    if (index < 0 || index >= lists_.canvases.size())
        return 0;
    const QString keyId = canvasKeyId(index);
    if (!excalidrawKeys_.contains(keyId))
        excalidrawKeys_.insert(keyId, nextExcalidrawKey_++);
    return excalidrawKeys_.value(keyId);
}

// Tries the id first, then the creation time. The second pass only accepts a pair in which at
// least one side has no id, so two canvases with different ids are not mixed up even if they were
// created in the same millisecond. This lets a scene sent before the id came back still find its
// entry.
int NoteScreenState::indexOfCanvas(const CanvasModel& canvas) const
{
    const auto& list = lists_.canvases;
    if (canvas.id) {
        for (int i = 0; i < list.size(); ++i)
            if (list[i].id == canvas.id)
                return i;
    }
    // A canvas whose create has not returned yet, or a record made before its entry adopted the id.
    for (int i = 0; i < list.size(); ++i)
        if ((!list[i].id || !canvas.id) && list[i].createdAt == canvas.createdAt)
            return i;
    return -1;
}

// Checks both names because deleteCanvas marks both: a late scene may carry the id or still have
// only the creation time.
bool NoteScreenState::isDeletedCanvas(const CanvasModel& canvas) const
{
    return deletedCanvases_.contains(newCanvasKey(canvas)) || (canvas.id && deletedCanvases_.contains(*canvas.id));
}

QCoro::Task<> NoteScreenState::loadCanvases()
{
    // The QPointer becomes null when the state is destroyed. The coroutine can resume after that,
    // so it is tested after the co_await and before any member is touched.
    QPointer<NoteScreenState> self(this);
    std::exception_ptr failure;
    QList<CanvasModel> rows;
    try {
        const QString uid = requireUserId();
        std::shared_ptr<canvas::CanvasRepository> repo = container_.read(canvas::canvasRepositoryProvider);
        rows = co_await repo->fetchMyCanvases(uid);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The list stays as it was; the failure is shown, not an empty list.
        vlog::warn("캔버스 로드 오류: ", messageOf(failure));
        emit message(QStringLiteral("다이어그램 목록을 불러오지 못했습니다: ") + messageOf(failure), true);
        co_return;
    }
    // Taken before the list is replaced, since selectedCanvasIndex_ is a position in the old list.
    const std::optional<CanvasModel> open = openCanvas();
    // Canvases whose first store has not returned stay listed.
    for (const CanvasModel& c : lists_.canvases)
        if (!c.id && !isDeletedCanvas(c))
            rows.append(c);
    lists_.canvases = rows;
    listsLoaded_.canvases = true;
    // The same canvas is found again in the new list: open at 2 before and now in row 0, the index
    // becomes 0. If it is no longer listed, no canvas is open.
    selectedCanvasIndex_ = open ? indexOfCanvas(*open) : -1;
    vlog::info("캔버스 ", rows.size(), "개 로드 완료");
    notify();
}

QCoro::Task<> NoteScreenState::selectCanvas(int index)
{
    QPointer<NoteScreenState> self(this);
    if (index == selectedCanvasIndex_ || index < 0 || index >= lists_.canvases.size())
        co_return;
    // A copy, because leaving the open canvas suspends and `index` may point at another entry by
    // the time it resumes.
    const CanvasModel target = lists_.canvases[index];
    if (selectedNoteIndex_ != -1) {
        // The note's snapshot is queued for saving, as every switch does.
        leaveOpenNote();
        clearOpenNote();
    }
    tabManager_.openTab(canvasTab(target, index));
    isGraphView_ = false;
    showPdfViewer_ = false;
    if (selectedCanvasIndex_ != -1) {
        // While the previous canvas is being left, the position of the next one can be read
        // through pendingCanvasIndex(); it goes back to -1 once the leave is done.
        pendingCanvasIndex_ = index;
        co_await leaveOpenCanvas(300ms);
        if (!self)
            co_return;
        pendingCanvasIndex_ = -1;
    }
    // Positions are read again: the list may have changed meanwhile.
    selectedCanvasIndex_ = indexOfCanvas(target);
    notify();
}

// Works in a fixed order: get the last scene, wait for the stores, and only then reset the index
// and notify. Errors along the way are logged and do not keep the canvas open, so the caller can
// go on to what it wants to show next.
QCoro::Task<> NoteScreenState::leaveOpenCanvas(std::chrono::milliseconds pause)
{
    QPointer<NoteScreenState> self(this);
    const std::optional<CanvasModel> open = openCanvas();
    if (!open) {
        // The index points outside the list, so there is no scene to take; only the index is
        // reset.
        if (selectedCanvasIndex_ != -1) {
            selectedCanvasIndex_ = -1;
            notify();
        }
        co_return;
    }
    const QString keyId = canvasKeyId(selectedCanvasIndex_);
    try {
        bool handed = false;
        if (finishLiveCanvas && excalidrawKeys_.contains(keyId)) {
            // An error from the editor is caught here so that `handed` stays false and the copy in
            // the list is stored instead.
            try {
                handed = co_await finishLiveCanvas(excalidrawKeys_.value(keyId), true);
            } catch (const std::exception& e) {
                vlog::warn("ExcalidrawScreen 정리 중 오류: ", e.what());
            }
            if (!self)
                co_return;
        }
        if (handed) {
            vlog::info("전환 전 캔버스 ", idForLog(*open), " 저장 성공");
        } else if (!isDeletedCanvas(*open)) {
            // Without an editor the canvas is stored as the list holds it: with the last scene handed over.
            const int at = indexOfCanvas(*open);
            if (at >= 0)
                co_await saveCanvas(lists_.canvases[at]);
            if (!self)
                co_return;
            vlog::info("전환 전 캔버스 ", idForLog(*open), " 간접 저장 성공");
        }
        // A scene handed to updateCanvas is stored by a detached task, so the hand-over can finish
        // before the write does. This wait covers that gap.
        co_await settleCanvasStores(*open);
    } catch (const std::exception& e) {
        vlog::warn("캔버스 전환 중 오류: ", e.what());
    }
    if (!self)
        co_return;
    selectedCanvasIndex_ = -1;
    notify();
    // The pause comes after notify(), when the canvas already counts as closed. With 0 ms the
    // coroutine goes straight on.
    if (pause.count() > 0)
        co_await QCoro::sleepFor(pause);
}

// Unlike leaveOpenCanvas, this passes false for cleanUp and leaves the selected index alone.
// Without a live editor no new store is started; it only waits for those already running.
QCoro::Task<> NoteScreenState::storeOpenCanvas()
{
    QPointer<NoteScreenState> self(this);
    const std::optional<CanvasModel> open = openCanvas();
    if (!open)
        co_return;
    const QString keyId = canvasKeyId(selectedCanvasIndex_);
    if (finishLiveCanvas && excalidrawKeys_.contains(keyId))
        co_await finishLiveCanvas(excalidrawKeys_.value(keyId), false);
    if (self)
        co_await settleCanvasStores(*open);
}

QCoro::Task<> NoteScreenState::cleanupExcalidrawBeforeTransition(std::function<void()> then)
{
    QPointer<NoteScreenState> self(this);
    co_await leaveOpenCanvas(50ms);
    if (!self)
        co_return;
    // Runs once the canvas is out of the main area and before the closing notify(), so listeners
    // see what `then` changed. It also runs when no canvas was open, in which case there is no
    // pause.
    if (then)
        then();
    notify();
}

QCoro::Task<> NoteScreenState::settleCanvasStores(CanvasModel canvas)
{
    QPointer<NoteScreenState> self(this);
    // Stores begun before the id came back run under the creation time.
    for (const QString& key : {storeKey(canvas), newCanvasKey(canvas)}) {
        // A loop, because another store may have started under the same key by the time this
        // resumes. value() gives a default entry with running 0 for an unknown key and adds
        // nothing to the hash. For a canvas without an id both keys are equal, and the second
        // round finds nothing left to wait for.
        while (self && canvasStores_.value(key).running > 0) {
            // Held as a local copy because saveCanvas removes the hash entry before it completes
            // `idle`.
            const async::Completion<void> idle = canvasStores_.value(key).idle;
            co_await idle;
        }
    }
}

// The list takes the new scene at once and the write follows in the background, so a later read of
// the list, such as the fallback in leaveOpenCanvas, gets the newest scene even while older stores
// are still running.
void NoteScreenState::updateCanvas(CanvasModel canvas)
{
    vlog::info("🔄 _updateCanvas 호출됨 - Canvas ID: ", idForLog(canvas), ", Content 길이: ", canvas.content.size());
    // The last scene of a canvas being deleted would bring it back.
    if (isDeletedCanvas(canvas)) {
        vlog::info("삭제된 캔버스의 장면은 저장하지 않음: ", idForLog(canvas));
        return;
    }
    const int at = indexOfCanvas(canvas);
    if (at >= 0) {
        // A scene of a canvas whose entry has adopted the id carries it from now on.
        if (!canvas.id)
            canvas.id = lists_.canvases[at].id;
        lists_.canvases[at] = canvas;
        vlog::info("📝 기존 캔버스 업데이트됨 (인덱스: ", at, ")");
    } else {
        lists_.canvases.append(canvas);
        vlog::info("➕ 새 캔버스 추가됨");
    }
    notify();
    vlog::info("💾 _saveCanvas 호출 시작...");
    // The task owns its copy of the canvas, so a later scene does not alter what this one writes.
    // It holds the state through a QPointer because it may outlive the screen.
    async::runDetached([self = QPointer<NoteScreenState>(this), canvas]() -> QCoro::Task<> {
        if (self)
            co_await self->saveCanvas(canvas);
    }, "storing a canvas scene");
}

QCoro::Task<> NoteScreenState::saveCanvas(CanvasModel canvas)
{
    QPointer<NoteScreenState> self(this);
    vlog::info("💾 _saveCanvas 시작 - Canvas ID: ", idForLog(canvas), ", Content 길이: ", canvas.content.size());
    if (isDeletedCanvas(canvas))
        co_return;
    // Computed once for the whole store, so the count goes down under the key it went up under,
    // even when the create returns an id in between.
    const QString key = storeKey(canvas);
    // This reference is used only up to the first co_await: other stores may insert into the hash
    // or remove from it meanwhile, which can invalidate it. The entry is looked up again at the
    // end.
    CanvasStores& stores = canvasStores_[key];
    // Only the first of several overlapping stores makes a fresh completion; the others share it.
    // Two overlapping stores take the count 0, 1, 2, then 1, 0, and waiters resume only at the
    // last 0.
    if (stores.running++ == 0)
        stores.idle = async::Completion<void>();
    std::exception_ptr failure;
    try {
        canvas::CanvasViewModel& model = container_.notifier(canvas::canvasProvider);
        if (!canvas.id) {
            vlog::info("🆕 새 캔버스 생성 시도...");
            const std::optional<QString> id = co_await model.createCanvas(canvas);
            if (self && !id) {
                vlog::warn("❌ 새 캔버스 생성 실패 - ID가 null");
            } else if (self) {
                vlog::info("✅ 새 캔버스 생성 성공 - 새 ID: ", *id);
                // `canvas` still has no id here, so the entry is found by its creation time. An
                // entry that already has an id is left as it is.
                const int at = indexOfCanvas(canvas);
                if (at >= 0 && !lists_.canvases[at].id) {
                    // The editor key follows the canvas to its id.
                    const QString oldKey = canvasKeyId(at);
                    // oldKey has to be read before this line, since canvasKeyId returns the id
                    // from here on. An editor key 5 held under "canvas-2" is then held under the
                    // new id, still as 5, so the view keeps the same editor.
                    lists_.canvases[at].id = id;
                    if (excalidrawKeys_.contains(oldKey))
                        excalidrawKeys_.insert(*id, excalidrawKeys_.take(oldKey));
                    notify();
                }
            }
        } else {
            vlog::info("🔄 기존 캔버스 업데이트 시도...");
            co_await model.updateCanvas(canvas);
            vlog::info("✅ 캔버스 업데이트 성공");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed store is logged and shown as a message but not rethrown, so callers awaiting
    // saveCanvas continue as they do after a success. The count below still goes down, otherwise
    // settleCanvasStores would wait forever.
    if (failure) {
        vlog::warn("❌ Error saving canvas to Supabase: ", messageOf(failure));
        if (self)
            emit message(QStringLiteral("캔버스 저장 중 오류가 발생했습니다: ") + messageOf(failure), true);
    }
    vlog::info("💾 _saveCanvas 완료");
    if (!self)
        co_return;
    CanvasStores& after = canvasStores_[key];
    if (--after.running == 0) {
        // The copy keeps the completion alive after its entry is removed. The removal comes before
        // setValue so that whoever resumes finds no entry, and a store started from there gets a
        // new one that is not removed afterwards.
        async::Completion<void> idle = after.idle;
        canvasStores_.remove(key);
        idle.setValue();
    }
}

QCoro::Task<> NoteScreenState::createNewCanvas(QString title)
{
    QPointer<NoteScreenState> self(this);
    const std::optional<QString> uid = currentUserId();
    if (!uid) {
        vlog::warn("No signed-in user: no canvas is created");
        co_return;
    }
    // Checked against the canvases without a folder, since the new one is created there.
    if (hasDuplicateCanvasTitle(lists_.canvases, std::nullopt, title)) {
        emit message(QStringLiteral("같은 레벨에 동일한 다이어그램 제목이 있습니다."), true);
        co_return;
    }
    // The open note is saved, and the open canvas left, as every switch does.
    co_await saveBeforeMovingOn();
    if (!self)
        co_return;
    if (selectedCanvasIndex_ != -1) {
        co_await leaveOpenCanvas(300ms);
        if (!self)
            co_return;
    }
    if (selectedNoteIndex_ != -1) {
        leaveOpenNote();
        clearOpenNote();
    }
    CanvasModel canvas{std::nullopt, title};
    canvas.creatorId = *uid;
    // Listed without an id before it is stored, so it can be shown right away; saveCanvas fills in
    // the id later. With three canvases listed it gets index 3 and the tab id "canvas-3".
    lists_.canvases.append(canvas);
    selectedCanvasIndex_ = int(lists_.canvases.size()) - 1;
    // Its tab becomes current: the strip would otherwise name what is no longer shown.
    tabManager_.openTab(canvasTab(canvas, selectedCanvasIndex_));
    isGraphView_ = false;
    showPdfViewer_ = false;
    notify();
    co_await saveCanvas(canvas);
}

QCoro::Task<bool> NoteScreenState::deleteCanvas(int index)
{
    QPointer<NoteScreenState> self(this);
    if (index < 0 || index >= lists_.canvases.size()) {
        vlog::warn("Invalid canvas index for deletion: ", index);
        co_return false;
    }
    const CanvasModel canvas = lists_.canvases[index];
    const QString title = canvas.title;
    // From here on its scenes are dropped: the editor's last one among them.
    deletedCanvases_.insert(newCanvasKey(canvas));
    if (canvas.id)
        deletedCanvases_.insert(*canvas.id);
    // Starts as the id known now and is read again after the wait, because a create still running
    // may supply one.
    std::optional<QString> storedId = canvas.id;
    const bool wasOpen = index == selectedCanvasIndex_;
    std::exception_ptr failure;
    try {
        if (wasOpen) {
            // The canvas is closed first, so views stop showing it, and the deletion goes on after
            // a short pause.
            selectedCanvasIndex_ = -1;
            notify();
            co_await QCoro::sleepFor(100ms);
            if (!self)
                co_return false;
        }
        // A create still on its way is waited for, so the row it makes goes too.
        co_await settleCanvasStores(canvas);
        if (!self)
            co_return false;
        const int at = indexOfCanvas(canvas);
        storedId = at >= 0 ? lists_.canvases[at].id : canvas.id;
        if (storedId) {
            // Marks the id as well when it only arrived during the wait, so scenes that carry it
            // are dropped too. If there is still no id, there is no row to delete and only the
            // list entry goes.
            deletedCanvases_.insert(*storedId);
            co_await container_.notifier(canvas::canvasProvider).deleteCanvas(*storedId);
        }
        if (!self)
            co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        // It stays, and so do the scenes its editor stores from now on.
        deletedCanvases_.remove(newCanvasKey(canvas));
        if (canvas.id)
            deletedCanvases_.remove(*canvas.id);
        if (storedId)
            deletedCanvases_.remove(*storedId);
        // Its editor opens again unless something else was opened meanwhile.
        if (wasOpen && selectedCanvasIndex_ == -1 && selectedNoteIndex_ == -1 && !showPdfViewer_ && !isGraphView_) {
            selectedCanvasIndex_ = indexOfCanvas(canvas);
            notify();
        }
        vlog::warn("캔버스 삭제 중 오류: ", messageOf(failure));
        emit message(QStringLiteral("다이어그램 삭제 중 오류가 발생했습니다: ") + messageOf(failure), true);
        co_return false;
    }
    const int at = indexOfCanvas(canvas);
    if (at >= 0) {
        // Read before removeAt, because it depends on the entry and its position.
        const QString keyId = canvasKeyId(at);
        const std::optional<CanvasModel> open = openCanvas();
        lists_.canvases.removeAt(at);
        // Removing an entry shifts those behind it: with the open canvas at 3 and the deleted one
        // at 1, the open one is now at 2.
        selectedCanvasIndex_ = open ? indexOfCanvas(*open) : -1;
        excalidrawKeys_.remove(keyId);
        // Its tab closes; what another tab shows stays.
        const QList<TabItem> tabs = tabManager_.tabs();
        // Runs backwards so that closing tab i does not shift the tabs still to be checked.
        for (int i = int(tabs.size()) - 1; i >= 0; --i) {
            const auto* item = std::get_if<CanvasModel>(&tabs[i].item);
            // A tab opened before the id came keeps the record it was given, without an id and
            // perhaps under an old position, so its creation time identifies it.
            const bool opened = item && !item->id && item->createdAt == canvas.createdAt; // before its id came
            if (tabs[i].type == TabType::Canvas && (tabs[i].id == keyId || opened))
                tabManager_.closeTab(i);
        }
    }
    // The check on canvas.id matters: two empty optionals compare equal, so without it every entry
    // lacking an id would be removed.
    if (canvas.id)
        lists_.allAccessibleCanvases.removeIf([&](const CanvasModel& c) { return c.id == canvas.id; });
    notify();
    emit message(QStringLiteral("다이어그램 \"%1\"이(가) 삭제되었습니다").arg(title), false);
    co_return true;
}

// The result tells the dialog whether it may close: true for a finished rename, an unchanged name
// or an index outside the list; false for an empty or duplicate name or a failed write.
QCoro::Task<bool> NoteScreenState::renameCanvas(int index, QString name)
{
    QPointer<NoteScreenState> self(this);
    if (index < 0 || index >= lists_.canvases.size()) {
        vlog::warn("Invalid canvas index for rename: ", index);
        co_return true;
    }
    name = name.trimmed();
    const CanvasModel before = lists_.canvases[index];
    if (name.isEmpty()) {
        emit message(QStringLiteral("다이어그램 이름을 입력해주세요"), false);
        co_return false;
    }
    if (hasDuplicateCanvasTitle(lists_.canvases, before.folderId, name, before.id)) {
        emit message(QStringLiteral("같은 레벨에 동일한 다이어그램 제목이 있습니다."), true);
        co_return false;
    }
    if (name == before.title)
        co_return true;
    const CanvasModel renamed = before.copyWith({.title = name});
    // Captures `this` directly, so after a co_await it may only be called once `self` has been
    // checked.
    auto replace = [this](const CanvasModel& with) {
        const int at = indexOfCanvas(with);
        if (at >= 0)
            lists_.canvases[at] = with;
        for (CanvasModel& c : lists_.allAccessibleCanvases)
            if (with.id && c.id == with.id)
                c = with;
        notify();
    };
    // The new name shows before it is stored; the failure branch below puts the old one back.
    replace(renamed);
    std::exception_ptr failure;
    std::optional<QString> stored;
    try {
        canvas::CanvasViewModel& model = container_.notifier(canvas::canvasProvider);
        // Not one conditional over two co_awaits: g++ 12 destroys its operands twice.
        if (renamed.id)
            stored = co_await model.updateCanvas(renamed);
        else
            stored = co_await model.createCanvas(renamed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure || !stored) {
        // The lists go back; the dialog stays open for another try.
        const QString text = failure ? messageOf(failure) : QStringLiteral("저장되지 않았습니다");
        vlog::warn("캔버스 이름 변경 중 오류: ", text);
        // Goes back only if the title is still the one set here, so a later rename is kept. It
        // starts from the current entry and resets just the title and updatedAt, so a scene
        // received during the write is not lost.
        if (const int at = indexOfCanvas(renamed); at >= 0 && lists_.canvases[at].title == name)
            replace(lists_.canvases[at].copyWith({.title = before.title, .updatedAt = before.updatedAt}));
        emit message(QStringLiteral("이름 변경 중 오류가 발생했습니다: ") + text, false);
        co_return false;
    }
    emit message(QStringLiteral("다이어그램 이름이 \"%1\"로 변경되었습니다").arg(name), false);
    co_return true;
}

QCoro::Task<> NoteScreenState::dropCanvas(int index, FolderTarget target)
{
    QPointer<NoteScreenState> self(this);
    if (index < 0 || index >= lists_.canvases.size())
        co_return;
    const CanvasModel canvas = lists_.canvases[index];
    const QString oldTitle = canvas.title;
    // Within its own folder the canvas keeps its title; the duplicate check would otherwise find
    // the canvas itself.
    const bool sameFolder = canvas.folderId == target;
    const QString newTitle =
        sameFolder ? oldTitle : uniqueTitleForMove(hasDuplicateCanvasTitle(lists_.canvases, target, oldTitle), oldTitle);
    const CanvasModel moved = canvas.copyWith({.folderId = target, .title = newTitle});
    std::exception_ptr failure;
    try {
        canvas::CanvasViewModel& model = container_.notifier(canvas::canvasProvider);
        // With a folder as target the list shows the move before the write. Without one the write
        // comes first and the list is then read again, so `index` must not be used after that.
        if (target) {
            lists_.canvases[index] = moved;
            notify();
            co_await model.updateCanvas(moved);
        } else {
            co_await model.updateCanvas(moved);
            if (self)
                co_await loadCanvases();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        vlog::warn("캔버스 이동 중 오류: ", messageOf(failure));
        emit message(QStringLiteral("캔버스 이동 중 오류가 발생했습니다: ") + messageOf(failure), true);
        co_return;
    }
    // The user is told only when the move had to change the title.
    if (newTitle != oldTitle)
        emit message(renameMessage(oldTitle, newTitle), false);
}

} // namespace vantorel::notes
