// The editor tools' wiring: the editor's events, the slash menu, the
// selection toolbar, Enter on an empty list item and the inline tag passes.

#include "features/notes/views/note_screen/note_editor_tools.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "common/rich_text/text_color_picker.h"
#include "common/services/snack_bar_host.h"
#include "core/async/detached.h"
#include "core/delta/note_embeds.h"
#include "core/log.h"
#include "features/notes/services/inline_tag_styles.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/widgets/note_editor_embeds.h"
#include "common/widgets/read_only_image_loader.h"
#include "features/notes/views/widgets/selection_toolbar.h"
#include "features/notes/views/widgets/slash_command_menu.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace vantorel::notes {

// Queues f as a zero-delay timer, so it runs once control is back in the event loop and the
// current handler has finished. Qt drops the call if guard is destroyed first, so whatever f
// captures should live at least as long as guard.
void afterFrame(QObject* guard, std::function<void()> f)
{
    QTimer::singleShot(0, guard, std::move(f));
}

namespace {

// A one-key attribute set whose value is null. In a delta, a retain with a null attribute takes
// that attribute off the retained text.
OrderedJson nullAttribute(const QString& key)
{
    return OrderedJson(OrderedJson::Object{{key, OrderedJson()}});
}

} // namespace

rich_text::RichTextController* NoteEditorTools::controller() const { return controller_; }

// The image and table builders are made once and reused for each editor given to attach(). Their
// callbacks read the members when called, not now, so they follow whichever note is attached at
// that moment.
NoteEditorTools::NoteEditorTools(NoteScreen& screen, NoteScreenState& state)
    : QObject(&screen), screen_(screen), state_(state)
{
    const std::shared_ptr<rich_text::ViewerImageLoader> loader = common::readOnlyImageLoader();
    images_ = std::make_shared<DesktopImageEmbedBuilder>(loader,
                                                         [this](const QString& path) { return mayReadLocalImage(path); });
    // With no controller attached, tables count as read-only.
    tables_ = std::make_shared<TableEmbedBuilder>([this] { return !controller_ || controller_->isReadOnly(); });
    // An image that arrives late can change the height of its line. Marking the contents dirty
    // makes Qt lay the document out again, where a plain repaint would keep the old geometry.
    connect(loader.get(), &rich_text::ViewerImageLoader::changed, this, [this] {
        if (editor_)
            editor_->document()->markContentsDirty(0, editor_->document()->characterCount());
    });
    connect(&screen_, &NoteScreen::slashMenuRequested, this, &NoteEditorTools::showSlashCommandMenu);
    connect(&screen_, &NoteScreen::slashMenuHidden, this, [this] { hideSlashCommandMenu(false); });
    connect(&screen_, &NoteScreen::itemPickerRequested, this, [this](qsizetype cursor) {
        afterFrame(this, [this, cursor] { showItemSelectionDropdown(cursor); });
    });
}

NoteEditorTools::~NoteEditorTools() = default;

void NoteEditorTools::snack(const QString& message, bool red)
{
    screen_.snack(message, red);
}

const NoteLinkLists& NoteEditorTools::lists() const
{
    return state_.linkLists();
}

int NoteEditorTools::graphDataGeneration() const
{
    return state_.graphDataGeneration();
}

// Moves the tools from one editor and controller to another. Everything tied to the old pair is
// taken down first, while editor_ still points at it. Passing null for either argument only
// detaches.
void NoteEditorTools::attach(rich_text::RichTextEditor* editor, rich_text::RichTextController* controller)
{
    // Must come before the members are reassigned. The edit is dropped without writing, so a cell
    // worth keeping has to be ended through beforeLeavingNote() before this call.
    if (isTableEditing_)
        stopCellEditing(false);
    if (editor_)
        editor_->removeEventFilter(this);
    if (editor_ && editor_->viewport())
        editor_->viewport()->removeEventFilter(this);
    delete slashMenu_;
    slashMenu_ = nullptr;
    delete toolbar_;
    toolbar_ = nullptr;
    editor_ = editor;
    controller_ = controller;
    // Hover, resize and painted places describe positions in the old document and would point at
    // the wrong embeds in the new one.
    images_->setHovered(std::nullopt);
    images_->setResizing(std::nullopt);
    images_->clearPainted();
    tables_->setEditing(std::nullopt);
    tables_->clearPainted();
    if (!editor || !controller)
        return;

    auto onTap = [this](const rich_text::EmbedContext& embed) {
        // Value and type are copied out here because the tap runs on as a coroutine, which may
        // outlast the embed reference handed to this handler.
        const QString value = embed.value.toString();
        const QString type = embed.type;
        // The QPointer lets the task end quietly if the tools are destroyed before it starts.
        async::runDetached([self = QPointer<NoteEditorTools>(this), type, value]() -> QCoro::Task<> {
            if (!self)
                co_return;
            if (type == note_embeds::kNoteLink) {
                const QString id = EditorLinkEmbed::resolveNote(value, self->lists()).second;
                if (id.isEmpty()) {
                    vlog::info("Legacy note link without a target: ", value);
                    co_return;
                }
                co_await self->handleNoteLinkTap(id);
            } else if (type == note_embeds::kCanvasLink) {
                const QString id = EditorLinkEmbed::resolveCanvas(value, self->lists()).second;
                if (!id.isEmpty())
                    co_await self->handleCanvasLinkTap(id);
            } else {
                co_await self->handlePdfLinkTap(value);
            }
        }, "opening a link");
    };
    // The link views are built anew for each editor, while tables_ and images_ are the long-lived
    // builders whose state was reset above.
    editor->setEmbedViews({std::make_shared<EditorLinkEmbed>(note_embeds::kNoteLink, lists(), onTap),
                           std::make_shared<EditorLinkEmbed>(note_embeds::kCanvasLink, lists(), onTap),
                           std::make_shared<EditorLinkEmbed>(note_embeds::kPdfLink, lists(), onTap),
                           std::make_shared<rich_text::HorizontalRuleEmbedBuilder>(), tables_, images_});
    editor->setLinkTapHandler([this](const QString& link) { launchLink(link); });
    editor->setUrlDropHandler([this](const QList<QUrl>& urls) { return dropFiles(urls); });
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    // Without tracking, Qt reports mouse moves only while a button is held, and hovering over an
    // image would go unnoticed.
    editor->viewport()->setMouseTracking(true);
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (isTableEditing_)
            maybeStopTableEditing();
        if (state_.hasTextSelection())
            calculateSelectedTextPosition();
    });
    // Gathers edits into one range until contentChanged() takes it; -1 means nothing is pending.
    // Changes made while styling_ is set are skipped, since they come from the tag pass itself and
    // would otherwise ask for another one.
    connect(controller->document(), &QTextDocument::contentsChange, this, [this](int at, int removed, int added) {
        if (styling_)
            return;
        if (removed != added) {
            // Embeds after the change moved: their places are known again when drawn.
            images_->clearPainted();
            tables_->clearPainted();
        }
        // The range only grows. One character typed at 5 gives 5 to 6; three more then typed at 10
        // widen it to 5 to 13.
        dirtyFrom_ = dirtyFrom_ < 0 ? at : std::min<qsizetype>(dirtyFrom_, at);
        dirtyTo_ = std::max<qsizetype>(dirtyTo_, at + added);
    });
    // A change in document size can shift the table being edited, so the cell editor is placed
    // again.
    connect(controller->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { placeCellEditor(); });

    QWidget* pane = screen_.notePane();
    slashMenu_ = new SlashCommandMenu(pane);
    slashMenu_->hide();
    connect(slashMenu_, &SlashCommandMenu::commandChosen, this, [this](const QString& command) {
        async::runDetached([self = QPointer<NoteEditorTools>(this), command]() -> QCoro::Task<> {
            if (self)
                co_await self->applySlashCommand(command);
        }, "slash command");
    });
    connect(slashMenu_, &SlashCommandMenu::dismissed, this, [this] {
        state_.setSlashMenuVisible(false);
        hideSlashCommandMenu(true);
    });
    toolbar_ = new SelectionToolbar(*controller, pane);
    toolbar_->hide();
    connect(toolbar_, &SelectionToolbar::colorPickerRequested, this, [this] {
        if (controller_)
            rich_text::showTextAndBackgroundColorPicker(&screen_, *controller_);
    });
    // The toolbar is the receiver, so deleting it in the next attach() also ends this connection.
    connect(controller, &rich_text::RichTextController::selectionChanged, toolbar_, [this] {
        if (toolbar_ && toolbar_->isVisible())
            toolbar_->refresh();
    });

    // A freshly opened document came styled by the screen's state.
}

// Ends a cell edit with its text written back. It has to run while the note's controller is still
// attached.
void NoteEditorTools::beforeLeavingNote()
{
    if (isTableEditing_)
        stopCellEditing(true);
}

// Asks only for a repaint. The text is untouched, so no dirty range arises and no tag pass
// follows.
void NoteEditorTools::notesChanged()
{
    if (editor_)
        editor_->viewport()->update();
}

// Styling alters the document and so raises contentsChange while it runs. The flag keeps those
// changes out of the dirty range and also turns away a nested call.
void NoteEditorTools::restyleTags(qsizetype from, qsizetype to)
{
    if (!controller_ || styling_)
        return;
    styling_ = true;
    applyInlineTagStyles(*controller_, from, to);
    styling_ = false;
}

// Runs the passes that follow an edit, limited to the range gathered since the last call. With
// nothing pending it does nothing.
void NoteEditorTools::contentChanged()
{
    if (!controller_ || dirtyFrom_ < 0)
        return;
    const qsizetype from = dirtyFrom_;
    const qsizetype to = dirtyTo_;
    // Cleared before the passes run, so that an edit made by the table id pass is recorded as a
    // new range and not wiped afterwards.
    dirtyFrom_ = dirtyTo_ = -1;
    // Comes before the lookup below, which finds the edited table by its id.
    freshenDuplicateTableIds(from, to);
    restyleTags(from, to);
    if (isTableEditing_ && !findTable(editTableId_))
        stopCellEditing(false); // the table went (undo, deletion): editing ends, nothing to write
}

// Restyles the whole note, not just the dirty range. By the time the deferred call runs another
// note may be attached, so the controller is compared as well as checked for being alive.
void NoteEditorTools::noteSaved()
{
    if (controller_)
        afterFrame(this, [this, c = QPointer<rich_text::RichTextController>(controller_)] {
            if (c && c == controller_)
                restyleTags(0, c->length());
        });
}

// The toolbar is refreshed and placed before it is shown, so it doesn't appear with old content or
// in an old spot. It uses the last anchor, which calculateSelectedTextPosition() updates.
void NoteEditorTools::selectionSettled(bool nonEmpty)
{
    if (!toolbar_)
        return;
    if (nonEmpty) {
        toolbar_->refresh();
        placeToolbar();
        toolbar_->show();
        toolbar_->raise();
    } else {
        toolbar_->hide();
    }
}

// The slash menu.

void NoteEditorTools::showSlashCommandMenu(bool atLineStart)
{
    if (!slashMenu_ || !editor_ || !controller_)
        return;
    // The menu position is taken from the caret only when nothing is selected; otherwise the
    // previous position stays.
    if (controller_->selection().isCollapsed()) {
        const QPoint b = editor_->caretRect().bottomLeft();
        const QPoint p = editor_->viewport()->mapTo(&screen_, b);
        const int h = screen_.window() ? screen_.window()->height() : screen_.height();
        slashMenuPosition_ = p;
        // The menu opens upward from the lower half of the window. At a height of 800, a caret
        // bottom at 400 opens it upward and one at 399 downward.
        slashMenuOpensUpward_ = p.y() >= h / 2.0;
    }
    // Kept for applySlashCommand(), which uses it to choose between removing the "/" and turning
    // it into a line break.
    slashAtLineStart_ = atLineStart;
    slashMenu_->setSelectedIndex(0);
    placeSlashMenu();
    slashMenu_->show();
    slashMenu_->raise();
    // Focus waits until the menu has been shown. The menu is its own guard, so deleting it cancels
    // the call.
    afterFrame(slashMenu_, [this] {
        if (slashMenu_ && slashMenu_->isVisible())
            slashMenu_->setFocus();
    });
}

// Offsets the menu from the caret and keeps it within the window. In a 1200 by 800 window, a caret
// at 500, 200 opening downward gives left 350 and top 175; at a height of 600, opening upward, the
// top is 230.
void NoteEditorTools::placeSlashMenu()
{
    const QSize window = screen_.window() ? screen_.window()->size() : screen_.size();
    const double px = slashMenuPosition_.x();
    const double py = slashMenuPosition_.y();
    const double top = slashMenuOpensUpward_ ? restrictPosition(py - 370, window.height() - 50, 0)
                                             : restrictPosition(py - 25, window.height() - 320, 0);
    const double left = restrictPosition(px - 150, window.width() - 600, 100);
    slashMenu_->move(int(left), int(top));
}

// Pass refocus as false when a dialog or picker is to take the focus next. The visible flag in
// state_ is not touched here; callers that need it cleared do so themselves.
void NoteEditorTools::hideSlashCommandMenu(bool refocus)
{
    slashMenuOpensUpward_ = false;
    if (slashMenu_)
        slashMenu_->hide();
    if (refocus)
        afterFrame(this, [this] {
            if (editor_)
                editor_->setFocus();
        });
}

// Carries out the chosen command. Formatting commands finish without suspending; inserts may wait
// on a dialog, and the tools can be destroyed meanwhile. The command is taken by value so that it
// survives the wait.
QCoro::Task<> NoteEditorTools::applySlashCommand(QString command)
{
    QPointer<NoteEditorTools> self(this);
    rich_text::RichTextController* c = controller_;
    if (!c)
        co_return;
    const qsizetype caret = c->selection().base;
    const QString text = c->plainText();
    // Checks that the "/" is still there, as the text may no longer hold one before the caret. In
    // "ab/" with the caret at 3, the character looked at is the one at 2.
    const bool slashBefore = caret > 0 && caret - 1 < text.size() && text.at(caret - 1) == QLatin1Char('/');
    state_.setSlashMenuVisible(false);
    if (isFormattingSlashCommand(command)) {
        QString key;
        OrderedJson value;
        if (command.startsWith(QLatin1Char('h'))) {
            key = QStringLiteral("header");
            // The digits after the "h" are the level, so "h2" gives header 2.
            value = OrderedJson(command.mid(1).toInt());
        } else if (command == QLatin1String("bullet") || command == QLatin1String("numbered")
                   || command == QLatin1String("checkbox")) {
            key = QStringLiteral("list");
            value = OrderedJson(command == QLatin1String("bullet")     ? QStringLiteral("bullet")
                                : command == QLatin1String("numbered") ? QStringLiteral("ordered")
                                                                       : QStringLiteral("unchecked"));
        } else {
            key = command == QLatin1String("quote") ? QStringLiteral("blockquote") : QStringLiteral("code-block");
            value = OrderedJson(true);
        }
        // One step: the "/" goes (or becomes a line break) and the line is formatted.
        qsizetype at = caret;
        Delta change;
        if (slashBefore && slashAtLineStart_) {
            // The "/" was the line's first character, so removing it leaves the caret at the start
            // of the same line.
            at = caret - 1;
            change.retain(at).del(1);
        } else if (slashBefore) {
            at = caret;
            // With "ab/" and the caret at 3, the "/" becomes a newline: "ab" keeps its line, and
            // position 3 is now the start of the new one. Line formats sit on the newline, so the
            // inserted one carries the old line's attributes and the text before it keeps its
            // look.
            change.retain(caret - 1).del(1).insert(QStringLiteral("\n"), c->bridge().lineAttributesAt(caret - 1));
        }
        c->compose(change, rich_text::TextSelection::caret(at));
        c->formatText(at, 0, key, value);
        c->updateSelection(rich_text::TextSelection::caret(at));
        slashAtLineStart_ = false;
        hideSlashCommandMenu(true);
        co_return;
    }
    // Inserts.
    qsizetype position = caret;
    // A note link leaves the "/" in place and tells the picker about it through slashBefore. For
    // the other inserts it goes now, so with the caret at 5 the insert lands at 4.
    if (slashBefore && command != QLatin1String("notelink")) {
        c->replaceText(caret - 1, 1, QString(), rich_text::TextSelection::caret(caret - 1));
        position = caret - 1;
    }
    slashAtLineStart_ = false;
    hideSlashCommandMenu(false);
    if (command == QLatin1String("image")) {
        co_await pickAndInsertImage(position);
    } else if (command == QLatin1String("link")) {
        co_await showInsertLinkDialog(position);
    } else if (command == QLatin1String("notelink")) {
        // Without a "/" before the caret the link goes in at the caret, removing nothing.
        showItemSelectionDropdown(caret, slashBefore);
    } else if (command == QLatin1String("divider")) {
        c->insertEmbed(position, note_embeds::kRule, OrderedJson(QString()));
        // An embed takes up one position, so this puts the caret just after the rule.
        c->updateSelection(rich_text::TextSelection::caret(position + 1));
    } else if (command == QLatin1String("table")) {
        co_await insertTable(position);
    }
    // The awaits above may have outlived the tools, so self is tested before any member is used
    // again.
    if (!self)
        co_return;
    afterFrame(this, [this] {
        if (editor_)
            editor_->setFocus();
    });
}

// The selection toolbar.

void NoteEditorTools::calculateSelectedTextPosition()
{
    if (!state_.hasTextSelection() || !editor_ || !controller_)
        return;
    const rich_text::TextSelection s = controller_->selection();
    // A separate cursor measures the start of the selection, leaving the user's own selection as
    // it is.
    QTextCursor cursor(controller_->document());
    cursor.setPosition(int(s.isCollapsed() ? s.extent : s.start()));
    const QRect r = editor_->cursorRect(cursor);
    toolbarAnchor_ = editor_->viewport()->mapTo(screen_.window(), r.topLeft());
    placeToolbar();
}

void NoteEditorTools::placeToolbar()
{
    if (!toolbar_)
        return;
    const QSize window = screen_.window() ? screen_.window()->size() : screen_.size();
    toolbar_->placeFor(toolbarAnchor_, window);
}

// Enter on an empty list item: the line leaves the list and its inline
// attributes go; the editor's own Enter (which would carry the list on)
// does not run, so no stray line is left and no character goes.
void NoteEditorTools::afterEnterOnEmptyListItem(qsizetype lineStart)
{
    rich_text::RichTextController* c = controller_;
    const QTextBlock block = c->document()->findBlock(int(lineStart));
    // A block's length includes its closing newline, so end is the position of that newline. A
    // block at 10 with length 3 holds two blanks and ends at 12.
    const qsizetype end = block.position() + block.length() - 1;
    Delta change;
    change.retain(block.position());
    const OrderedJson inlineStyle = c->rangeStyle(block.position(), end - block.position());
    OrderedJson cleared = OrderedJson::object();
    // Each inline attribute found is set to null, which removes it. Line attributes are left out
    // because they belong to the newline, handled below.
    for (const auto& m : inlineStyle.members())
        if (!rich_text::RichTextController::isLineAttribute(m.key))
            cleared.insert(m.key, OrderedJson());
    // A line with no characters at all has nothing to retain here, and the step is skipped.
    if (end > block.position())
        change.retain(end - block.position(), cleared.isEmpty() ? OrderedJson() : cleared);
    change.retain(1, nullAttribute(QStringLiteral("list")));
    // The change only alters attributes and no text moves, so the current selection stays valid.
    c->compose(change, c->selection());
    for (const auto& m : cleared.members())
        c->formatSelection(m.key, OrderedJson()); // nor is it typed next
}

// Returning true keeps the event from the widget it was meant for; false lets it go on. The cell
// edit check comes first, then the editor's keys, then the viewport's mouse and paint events.
bool NoteEditorTools::eventFilter(QObject* watched, QEvent* event)
{
    if (!editor_)
        return false;
    // While a cell is edited, a press anywhere outside the editor ends the edit.
    if (isTableEditing_ && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
        && watched != editor_->viewport()) {
        auto* w = static_cast<QWidget*>(watched);
        // Presses inside the cell editor or on a child of the note editor, such as its scroll bar,
        // don't end the edit here.
        if (!(cellEditor_ && (w == cellEditor_ || cellEditor_->isAncestorOf(w))) && !editor_->isAncestorOf(w))
            maybeStopTableEditing();
        return false;
    }
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isTableEditing_)
            return true; // the editor ignores every key meanwhile
        // Only a plain Return counts: with Shift held, or from the keypad, which Qt reports as
        // Key_Enter, the key goes on to the editor. While an input method is composing, Return
        // belongs to it.
        if (key->key() != Qt::Key_Return || key->modifiers() != Qt::NoModifier || controller_->isReadOnly()
            || editor_->isComposing())
            return false;
        const rich_text::TextSelection s = controller_->selection();
        if (s.start() < 0 || s.end() < 0)
            return false;
        const QTextBlock block = controller_->document()->findBlock(int(s.base));
        const qsizetype from = block.position();
        const qsizetype to = from + block.length() - 1;
        // A line holding nothing but blanks counts as empty too.
        if (!controller_->plainText().mid(from, to - from).trimmed().isEmpty())
            return false;
        if (!controller_->bridge().lineAttributes(block).value(u"list").isString())
            return false;
        afterEnterOnEmptyListItem(from);
        return true;
    }
    if (watched != editor_->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        return handleViewportPress(mouse->position());
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        handleViewportMove(mouse->position(), mouse->buttons());
        // While an image is being dragged the move is swallowed, so the editor doesn't extend a
        // text selection with it.
        return dragImage_.has_value();
    }
    case QEvent::MouseButtonRelease: {
        if (handleViewportRelease())
            return true;
        // A mouse selection shows the toolbar at once.
        if (controller_ && !controller_->selection().isCollapsed()) {
            state_.selectionShownAtOnce();
            selectionSettled(true);
            // The filter sees the release before the editor does, so the anchor is measured again
            // after the editor has handled it.
            afterFrame(this, [this] { calculateSelectedTextPosition(); });
        }
        return false;
    }
    case QEvent::Paint:
        // The edited cell follows where the table was just drawn.
        if (isTableEditing_)
            afterFrame(this, [this] { placeCellEditor(); });
        return false;
    case QEvent::Leave:
        // The hover mark stays during a drag, as the pointer may leave the viewport while the
        // button is still held.
        if (images_->hovered() && !dragImage_) {
            images_->setHovered(std::nullopt);
            editor_->viewport()->update();
        }
        return false;
    default: return false;
    }
}

} // namespace vantorel::notes
