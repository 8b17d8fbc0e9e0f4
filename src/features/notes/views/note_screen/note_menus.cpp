// The sidebar's menus and the dialogs that ask before its work is done.

#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "common/widgets/app_dialog.h"
#include "core/async/detached.h"
#include "features/notes/views/note_screen.h"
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

// The transparent layer over the whole window that holds one menu; a tap or
// a right click outside the box closes it.
class MenuOverlay : public QWidget {
public:
    MenuOverlay(std::function<void()> onOutside, QWidget* window) : QWidget(window), onOutside_(std::move(onOutside))
    {
        setObjectName(QStringLiteral("sidebarMenuOverlay"));
        // Taken once, when the menu opens; the layer does not follow a later resize of the window.
        setGeometry(window->rect());
    }

protected:
    // A left press on an entry is accepted by its button and doesn't get here. One on the box's
    // bare margin does, because QFrame ignores it, and closes the menu as well.
    void mousePressEvent(QMouseEvent*) override { onOutside_(); }

private:
    std::function<void()> onOutside_;
};

// A dialog asking for a name: the field's text as typed once it was touched,
// `untouched` before that, nothing when cancelled.
QCoro::Task<std::optional<QString>> askName(QWidget* parent, QString title, QString initial, QString untouched,
                                            QString hint, QString confirm, QString name)
{
    // The parameters are taken by value because the coroutine is suspended while the dialog is
    // open; references to the caller's temporaries could be gone by then.
    auto* dialog = new common::AppDialog(parent, title);
    dialog->setObjectName(name);
    auto* field = new QLineEdit(initial, dialog);
    field->setObjectName(name + QStringLiteral("Field"));
    field->setPlaceholderText(hint);
    dialog->setBody(field);
    dialog->addButton(QStringLiteral("취소"), name + QStringLiteral("Cancel"), common::AppDialog::Reject);
    dialog->addButton(confirm, name + QStringLiteral("Confirm"), common::AppDialog::Accept);
    field->setFocus();
    // Shared between the coroutine and the signal handler, so the result can be read without
    // touching the field once the dialog has closed. It starts as `untouched` and changes with the
    // first edit: typing "a" and removing it again gives an empty text, not `untouched`.
    auto text = std::make_shared<QString>(untouched);
    QObject::connect(field, &QLineEdit::textChanged, dialog, [text](const QString& t) { *text = t; });
    const int answer = co_await common::dialogAnswer(dialog);
    // Any answer other than Accepted counts as cancelled.
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *text;
}

// Waits for the user's answer and gives true only for the confirm button's Accepted. `extra` adds
// a smaller second line and is left out when empty.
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
    // deleteLater() is needed because this is called from the layer's own mouse handler and from
    // its buttons' clicked signal. Deleting at once would destroy the object whose handler is
    // still running.
    if (contextMenuOverlay_)
        contextMenuOverlay_->deleteLater();
    // Lets the method be called again without a menu, as showMenu() does each time.
    contextMenuOverlay_ = nullptr;
}

// `at` is in this screen's coordinates. With `redLast` the last entry gets the delete icon and the
// warning colour; the others get the edit icon.
void NoteScreen::showMenu(QPoint at, const QList<std::pair<QString, std::function<void()>>>& entries, bool redLast)
{
    // Keeps at most one menu open.
    removeOverlay();
    // The layer covers the window, not just the sidebar, so a press elsewhere in the window closes
    // the menu and the box may reach beyond the sidebar.
    QWidget* host = window();
    auto* overlay = new MenuOverlay([this] { removeOverlay(); }, host);
    contextMenuOverlay_ = overlay;
    auto* box = new QFrame(overlay);
    box->setObjectName(QStringLiteral("sidebarMenu"));
    box->setStyleSheet(QStringLiteral("#sidebarMenu { background: %1; border-radius: 8px; }"
                                      "QPushButton { color: white; background: transparent; border: none; "
                                      "text-align: left; padding: 8px 12px; font-size: 14px; }"
                                      "QPushButton:hover { background: %2; }")
                           .arg(style::menuBackground.name(), style::css(common::palette::notesMenuHover)));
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
            entry->setStyleSheet(QStringLiteral("color: %1;").arg(style::danger.name()));
        // Copied because `entries` refers to a list that is gone by the time of the click.
        const auto action = entries[i].second;
        connect(entry, &QPushButton::clicked, this, [this, action] {
            // Runs before the menu is removed, so an action that opened another menu would have
            // that one removed by the next call.
            action();
            removeOverlay();
        });
        column->addWidget(entry);
    }
    // mapTo() requires the target to be an ancestor, which window() is.
    const QPoint inHost = mapTo(host, at);
    box->setFixedWidth(style::menuWidth);
    box->adjustSize();
    const int maxW = std::max(0, host->width() - inHost.x() - 10);
    // The room below the point limits the height: in a window 700 px high a menu at y = 500 may
    // take 200 px. At y = 680 only 20 px remain and the floor of 40 applies.
    const int maxH = std::max(0, host->height() - inHost.y());
    box->setMaximumSize(std::max(maxW, 60), std::max(maxH, 40));
    box->move(inHost);
    // A child created after its window was shown stays hidden until show(); raise() puts it above
    // its siblings.
    overlay->show();
    overlay->raise();
}

void NoteScreen::showContextMenu(int noteIndex, QPoint anchor)
{
    showMenu(anchor + QPoint(80, 20), {{QStringLiteral("삭제하기"), [this, noteIndex] {
                                           // The task holds a QPointer and not `this`, and tests
                                           // it before use, as the screen may have been destroyed
                                           // by the time the task runs.
                                           async::runDetached([self = QPointer<NoteScreen>(this), noteIndex]() -> QCoro::Task<> {
                                               if (self)
                                                   co_await self->deleteNote(noteIndex);
                                           }, "delete note");
                                       }}},
             true);
}

// Offers renaming first and deletion last, so that redLast marks the deletion. Both run detached
// because a click handler cannot wait for the dialogs they open.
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

QCoro::Task<> NoteScreen::deleteNote(int index)
{
    QPointer<NoteScreen> self(this);
    // Covers an index that no longer fits the list and a note without an id, which the state could
    // not be asked to delete.
    if (index < 0 || index >= notes().size() || !notes()[index].id)
        co_return;
    // A copy, since the list may change while the dialog is open. The note named in the question
    // is then the one deleted, even if its index has moved.
    const NoteModel note = notes()[index];
    const bool confirmed = co_await confirmDelete(
        this, QStringLiteral("노트 삭제"), QStringLiteral("정말로 \"%1\" 노트를 삭제하시겠습니까?").arg(note.title), QString(),
        QStringLiteral("deleteNoteDialog"));
    // The screen may have been destroyed during the wait, so `self` has to be tested before state_
    // is used.
    if (self && confirmed)
        co_await state_->deleteNote(*note.id);
}

// Works like deleteNote(), with a second line warning that the notes inside the folder are deleted
// too.
QCoro::Task<> NoteScreen::deleteFolder(int index)
{
    QPointer<NoteScreen> self(this);
    if (index < 0 || index >= folders().size() || !folders()[index].id)
        co_return;
    const FolderModel folder = folders()[index];
    const bool confirmed = co_await confirmDelete(
        this, QStringLiteral("폴더 삭제"), QStringLiteral("정말로 \"%1\" 폴더를 삭제하시겠습니까?").arg(folder.folderName),
        QStringLiteral("‼️ 폴더 안의 모든 노트도 함께 삭제됩니다."), QStringLiteral("deleteFolderDialog"));
    if (self && confirmed)
        co_await state_->deleteFolder(*folder.id);
}

QCoro::Task<> NoteScreen::renameFolder(int index)
{
    QPointer<NoteScreen> self(this);
    if (index < 0 || index >= folders().size() || !folders()[index].id)
        co_return;
    const FolderModel folder = folders()[index];
    // The current name is both the initial text and the untouched result, so confirming without an
    // edit passes the same name on.
    const std::optional<QString> name = co_await askName(this, QStringLiteral("Rename Folder"), folder.folderName,
                                                         folder.folderName, QStringLiteral("이름을 입력하세요"), QStringLiteral("저장"),
                                                         QStringLiteral("renameFolderDialog"));
    // `name` is empty only after a cancel; a field that was cleared still counts as an answer.
    if (self && name)
        co_await state_->renameFolder(*folder.id, *name);
}

QCoro::Task<> NoteScreen::showCreateFolderDialog(std::optional<QString> parentId)
{
    QPointer<NoteScreen> self(this);
    // The field starts empty; an untouched one gives "New Folder".
    std::optional<QString> name = co_await askName(this, QStringLiteral("Create New Folder"), QString(),
                                                   QStringLiteral("New Folder"), QStringLiteral("폴더 이름을 입력하세요"), QStringLiteral("생성"),
                                                   QStringLiteral("createFolderDialog"));
    // A cancelled dialog creates nothing. parentId is passed on as given, and being a by-value
    // parameter it lasts through the wait.
    if (self && name)
        co_await state_->createFolder(*name, parentId);
}

} // namespace vantorel::notes
