// The sidebar's menus, its dialogs and the moves by drag and drop.

#include "common/rich_text/rich_text_controller.h"
#include "common/theme/app_icons.h"
#include "common/widgets/app_dialog.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_images.h"
#include "features/notes/views/note_screen/note_screen_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;

namespace {

QString messageOf(std::exception_ptr failure) { return state::errorFrom(std::move(failure)).message(); }

// The transparent layer over the whole window that holds one menu; a tap or
// a right click outside the box closes it.
class MenuOverlay : public QWidget {
public:
    MenuOverlay(std::function<void()> onOutside, QWidget* window) : QWidget(window), onOutside_(std::move(onOutside))
    {
        setObjectName(QStringLiteral("sidebarMenuOverlay"));
        setGeometry(window->rect());
    }

protected:
    void mousePressEvent(QMouseEvent*) override { onOutside_(); }

private:
    std::function<void()> onOutside_;
};

// A dialog asking for a name: the field's text as typed once it was touched,
// `untouched` before that, nothing when cancelled.
QCoro::Task<std::optional<QString>> askName(QWidget* parent, QString title, QString initial, QString untouched,
                                            QString hint, QString confirm, QString name)
{
    auto* dialog = new common::AppDialog(parent, title);
    dialog->setObjectName(name);
    auto* field = new QLineEdit(initial, dialog);
    field->setObjectName(name + QStringLiteral("Field"));
    field->setPlaceholderText(hint);
    dialog->setBody(field);
    dialog->addButton(QStringLiteral("취소"), name + QStringLiteral("Cancel"), common::AppDialog::Reject);
    dialog->addButton(confirm, name + QStringLiteral("Confirm"), common::AppDialog::Accept);
    field->setFocus();
    auto text = std::make_shared<QString>(untouched);
    QObject::connect(field, &QLineEdit::textChanged, dialog, [text](const QString& t) { *text = t; });
    const int answer = co_await common::dialogAnswer(dialog);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *text;
}

QCoro::Task<bool> confirmDelete(QWidget* parent, QString title, QString text, QString extra, QString name)
{
    auto* dialog = new common::AppDialog(parent, title);
    dialog->setObjectName(name);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* main = new QLabel(text, body);
    main->setWordWrap(true);
    column->addWidget(main);
    if (!extra.isEmpty()) {
        auto* small = new QLabel(extra, body);
        small->setStyleSheet(QStringLiteral("font-size: 12px;"));
        column->addWidget(small);
    }
    dialog->setBody(body);
    dialog->addButton(QStringLiteral("취소"), name + QStringLiteral("Cancel"), common::AppDialog::Reject);
    dialog->addButton(QStringLiteral("삭제"), name + QStringLiteral("Confirm"), common::AppDialog::Accept);
    co_return co_await common::dialogAnswer(dialog) == QDialog::Accepted;
}

} // namespace

void NoteScreen::removeOverlay()
{
    if (contextMenuOverlay_)
        contextMenuOverlay_->deleteLater();
    contextMenuOverlay_ = nullptr;
}

void NoteScreen::showMenu(QPoint at, const QList<std::pair<QString, std::function<void()>>>& entries, bool redLast)
{
    removeOverlay();
    QWidget* host = window();
    auto* overlay = new MenuOverlay([this] { removeOverlay(); }, host);
    contextMenuOverlay_ = overlay;
    auto* box = new QFrame(overlay);
    box->setObjectName(QStringLiteral("sidebarMenu"));
    box->setStyleSheet(QStringLiteral("#sidebarMenu { background: #212121; border-radius: 8px; }"
                                      "QPushButton { color: white; background: transparent; border: none; "
                                      "text-align: left; padding: 8px 12px; font-size: 14px; }"
                                      "QPushButton:hover { background: rgba(255,255,255,0.1); }"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    for (int i = 0; i < entries.size(); ++i) {
        const bool red = redLast && i == entries.size() - 1;
        auto* entry = new QPushButton(entries[i].first, box);
        entry->setObjectName(QStringLiteral("menuEntry_") + entries[i].first);
        entry->setIcon(icons::icon(red ? icons::material::deleteIcon : icons::material::edit,
                                   red ? style::danger : QColor(Qt::white)));
        if (red)
            entry->setStyleSheet(QStringLiteral("color: #F44336;"));
        const auto action = entries[i].second;
        connect(entry, &QPushButton::clicked, this, [this, action] {
            action();
            removeOverlay();
        });
        column->addWidget(entry);
    }
    const QPoint inHost = mapTo(host, at);
    box->setFixedWidth(style::menuWidth);
    box->adjustSize();
    const int maxW = std::max(0, host->width() - inHost.x() - 10);
    const int maxH = std::max(0, host->height() - inHost.y());
    box->setMaximumSize(std::max(maxW, 60), std::max(maxH, 40));
    box->move(inHost);
    overlay->show();
    overlay->raise();
}

void NoteScreen::showContextMenu(int noteIndex, QPoint anchor)
{
    showMenu(anchor + QPoint(80, 20), {{QStringLiteral("삭제하기"), [this, noteIndex] {
                                           async::runDetached([self = QPointer<NoteScreen>(this), noteIndex]() -> QCoro::Task<> {
                                               if (self)
                                                   co_await self->deleteNote(noteIndex);
                                           }, "delete note");
                                       }}},
             true);
}

void NoteScreen::showFolderContextMenu(int folderIndex, QPoint anchor)
{
    showMenu(anchor + QPoint(60, 30),
             {{QStringLiteral("이름 바꾸기"),
               [this, folderIndex] {
                   async::runDetached([self = QPointer<NoteScreen>(this), folderIndex]() -> QCoro::Task<> {
                       if (self)
                           co_await self->renameFolder(folderIndex);
                   }, "rename folder");
               }},
              {QStringLiteral("삭제하기"),
               [this, folderIndex] {
                   async::runDetached([self = QPointer<NoteScreen>(this), folderIndex]() -> QCoro::Task<> {
                       if (self)
                           co_await self->deleteFolder(folderIndex);
                   }, "delete folder");
               }}},
             true);
}

QCoro::Task<bool> NoteScreen::deleteOneNote(NoteModel note, QString userId)
{
    // Addresses from the stored content: unsaved edits play no part.
    const QStringList urls = images_->storedImageUrls(note.content);
    const bool deleted = co_await noteRepo_->deleteNote(*note.id, userId);
    if (deleted)
        co_await removeStoredImages(urls, *note.id);
    co_return deleted;
}

QCoro::Task<> NoteScreen::removeStoredImages(QStringList urls, QString deletedNoteId)
{
    QPointer<NoteScreen> self(this);
    for (const QString& url : urls) {
        // A picture another of the user's notes still shows stays.
        const bool stillShown = std::any_of(notes_.begin(), notes_.end(), [&](const NoteModel& n) {
            return n.id != deletedNoteId && n.creatorId == currentUserId_ && images_->storedImageUrls(n.content).contains(url);
        });
        if (stillShown)
            continue;
        co_await images_->remove(url);
        if (!self)
            co_return;
    }
}

QCoro::Task<> NoteScreen::deleteNote(int index)
{
    QPointer<NoteScreen> self(this);
    if (index < 0 || index >= notes_.size() || !notes_[index].id)
        co_return;
    const NoteModel note = notes_[index];
    const bool confirmed = co_await confirmDelete(
        this, QStringLiteral("노트 삭제"), QStringLiteral("정말로 \"%1\" 노트를 삭제하시겠습니까?").arg(note.title), QString(),
        QStringLiteral("deleteNoteDialog"));
    if (!self || !confirmed)
        co_return;
    std::exception_ptr failure;
    bool deleted = false;
    try {
        deleted = co_await deleteOneNote(note, requireUserId());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure || !deleted) {
        snack(QStringLiteral("노트 삭제 중 오류가 발생했습니다: ") +
                  (failure ? messageOf(failure) : QStringLiteral("삭제된 노트가 없습니다")),
              true);
        co_return;
    }
    const int at = indexOfNote(*note.id);
    if (at < 0)
        co_return;
    const bool wasOpen = at == selectedNoteIndex_;
    const std::optional<QString> openId = openNote() ? openNote()->id : std::nullopt;
    notes_.removeAt(at);
    if (wasOpen)
        clearOpenNote(); // the note is gone: nothing of it is queued
    else if (openId)
        selectedNoteIndex_ = indexOfNote(*openId);
    refresh();
}

QCoro::Task<> NoteScreen::deleteFolder(int index)
{
    QPointer<NoteScreen> self(this);
    if (index < 0 || index >= folders_.size() || !folders_[index].id)
        co_return;
    const FolderModel folder = folders_[index];
    const bool confirmed = co_await confirmDelete(
        this, QStringLiteral("폴더 삭제"), QStringLiteral("정말로 \"%1\" 폴더를 삭제하시겠습니까?").arg(folder.folderName),
        QStringLiteral("‼️ 폴더 안의 모든 노트도 함께 삭제됩니다."), QStringLiteral("deleteFolderDialog"));
    if (!self || !confirmed)
        co_return;
    std::exception_ptr failure;
    try {
        const QString uid = requireUserId();
        QList<NoteModel> inside;
        for (const NoteModel& n : notes_) {
            if (n.folderId == folder.id && n.id && n.creatorId == uid)
                inside.append(n);
        }
        for (const NoteModel& n : inside) {
            co_await deleteOneNote(n, uid);
            if (!self)
                co_return;
            if (n.id == (openNote() ? openNote()->id : std::nullopt))
                clearOpenNote();
            notes_.removeAt(indexOfNote(*n.id));
        }
        co_await noteRepo_->deleteFolder(*folder.id, uid);
        if (!self)
            co_return;
        // The backend moves sub-folders and remaining items to the top level: the lists show them there.
        co_await loadFolders();
        if (self)
            co_await loadNotes();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        vlog::warn("Error deleting folder and its notes: ", messageOf(failure));
        snack(QStringLiteral("폴더 삭제 중 오류가 발생했습니다"), true);
    }
    refresh();
}

QCoro::Task<> NoteScreen::renameFolder(int index)
{
    QPointer<NoteScreen> self(this);
    if (index < 0 || index >= folders_.size() || !folders_[index].id)
        co_return;
    const FolderModel folder = folders_[index];
    const std::optional<QString> name = co_await askName(this, QStringLiteral("Rename Folder"), folder.folderName,
                                                         folder.folderName, QStringLiteral("이름을 입력하세요"), QStringLiteral("저장"),
                                                         QStringLiteral("renameFolderDialog"));
    if (!self || !name)
        co_return;
    std::exception_ptr failure;
    try {
        co_await noteRepo_->renameFolder(*folder.id, *name, requireUserId());
        if (self)
            co_await loadFolders();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        snack(QStringLiteral("폴더 이름을 바꾸지 못했습니다: ") + messageOf(failure), true);
}

QCoro::Task<> NoteScreen::showCreateFolderDialog(std::optional<QString> parentId)
{
    QPointer<NoteScreen> self(this);
    // The field starts empty; an untouched one gives "New Folder".
    std::optional<QString> name = co_await askName(this, QStringLiteral("Create New Folder"), QString(),
                                                   QStringLiteral("New Folder"), QStringLiteral("폴더 이름을 입력하세요"), QStringLiteral("생성"),
                                                   QStringLiteral("createFolderDialog"));
    if (!self || !name)
        co_return;
    std::exception_ptr failure;
    try {
        FolderModel folder;
        folder.creatorId = requireUserId();
        folder.folderName = *name;
        folder.createdAt = QDateTime::currentDateTime();
        folder.parentId = parentId;
        const std::optional<QString> id = co_await noteRepo_->insertFolder(folder);
        if (self && id) {
            folder.id = id;
            folders_.append(folder);
            refresh();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        snack(QStringLiteral("폴더를 만들지 못했습니다: ") + messageOf(failure), true);
}

QCoro::Task<> NoteScreen::dropOnTarget(QJsonObject payload, FolderTarget target)
{
    QPointer<NoteScreen> self(this);
    const QString type = payload.value(QStringLiteral("type")).toString();
    if (type == QStringLiteral("folder")) {
        const QString id = payload.value(QStringLiteral("id")).toString();
        if (id.isEmpty() || isFolderAncestor(folders_, id, target))
            co_return;
        std::exception_ptr failure;
        try {
            co_await noteRepo_->updateFolderParent(id, target, requireUserId());
            if (self)
                co_await loadFolders();
        } catch (...) {
            failure = std::current_exception();
        }
        if (self && failure)
            snack(QStringLiteral("폴더 이동 중 오류가 발생했습니다: ") + messageOf(failure), true);
        co_return;
    }
    if (type == QStringLiteral("note")) {
        const int index = payload.value(QStringLiteral("index")).toInt(-1);
        if (index < 0 || index >= notes_.size() || !notes_[index].id)
            co_return;
        const QString noteId = *notes_[index].id;
        // The open note's latest text goes with it.
        if (index == selectedNoteIndex_) {
            co_await saveBeforeMovingOn();
            if (!self)
                co_return;
        }
        NoteModel* note = noteById(noteId);
        if (!note)
            co_return;
        const QString oldTitle = note->title;
        const bool sameFolder = note->folderId == target;
        const QString newTitle =
            sameFolder ? oldTitle : uniqueTitleForMove(hasDuplicateNoteTitle(notes_, target, oldTitle), oldTitle);
        const NoteModel before = *note;
        note->folderId = target;
        note->title = newTitle;
        const NoteModel moved = *note;
        refresh();
        std::exception_ptr failure;
        bool written = false;
        try {
            written = co_await noteRepo_->updateNote(moved, requireUserId());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure || !written) {
            // The row stays where it was: so does the tree.
            if (NoteModel* back = noteById(noteId)) {
                back->folderId = before.folderId;
                back->title = before.title;
            }
            snack(QStringLiteral("노트 이동 중 오류가 발생했습니다: ") +
                      (failure ? messageOf(failure) : QStringLiteral("이동된 노트가 없습니다")),
                  true);
            refresh();
            co_return;
        }
        if (newTitle != oldTitle)
            snack(renameMessage(oldTitle, newTitle));
        co_return;
    }
    // Canvases and PDFs move here when their rows arrive.
}

} // namespace vantorel::notes
