// The editor tools' pictures and tables: picking and dropping images, the
// resize handle, inserting tables, their menu, the write-back by id and
// inline cell editing.

#include "features/notes/views/note_screen/note_editor_tools.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "common/theme/app_theme.h"
#include "common/widgets/app_dialog.h"
#include "core/async/detached.h"
#include "core/delta/note_embeds.h"
#include "core/log.h"
#include "features/notes/view_models/note_screen/note_images.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/widgets/note_editor_embeds.h"
#include "features/notes/views/widgets/slash_command_menu.h"
#include "platform/file_dialogs/file_dialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace {

const QString kTableLimitMessage = QStringLiteral("표는 최대 %1행, %2열까지 만들 수 있습니다.")
                                       .arg(TableEmbedData::maxRows)
                                       .arg(TableEmbedData::maxColumns);

// The table is stored as JSON text inside a single embed, so it takes one position in the document
// whatever its size.
OrderedJson tableEmbed(const TableEmbedData& data)
{
    return OrderedJson(OrderedJson::Object{{note_embeds::kTable, OrderedJson(data.toJsonText())}});
}

} // namespace

// The text field over an edited cell. It sees the six navigation and
// deletion keys before the text does (UTF-16 units throughout); cells are
// never joined, Tab and Shift+Tab go to the next and the previous cell, and
// every other key is typed into the cell.
class TableCellEditor : public QPlainTextEdit {
public:
    TableCellEditor(NoteEditorTools& tools, QWidget* parent) : QPlainTextEdit(parent), tools_(tools)
    {
        setObjectName(QStringLiteral("tableCellEditor"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setCursorWidth(2);
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; border: 1px solid %1; color: %2; }")
                          .arg(common::themecolors::blue.name(), common::themecolors::grey900.name()));
        QFont f = font();
        f.setPixelSize(14);
        setFont(f);
        // Without the document's own margin, the viewport margins alone decide where the text
        // starts inside the border: 11 px from the sides and 7 px from the top.
        document()->setDocumentMargin(0);
        setViewportMargins(11, 7, 11, 0);
    }

protected:
    // The handled keys do not reach the base class, so Qt's variants of them with Ctrl or Shift,
    // such as moving by words or extending a selection, do not apply in a cell.
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Backspace: erase(false); return;
        case Qt::Key_Delete: erase(true); return;
        case Qt::Key_Left: arrow(-1); return;
        case Qt::Key_Right: arrow(1); return;
        case Qt::Key_Up: vertical(-1); return;
        case Qt::Key_Down: vertical(1); return;
        // Shift+Tab can arrive as Tab with the Shift modifier or as Backtab, so both forms lead to
        // the previous cell.
        case Qt::Key_Tab: tools_.moveCellEditing(event->modifiers() & Qt::ShiftModifier ? -1 : 1); return;
        case Qt::Key_Backtab: tools_.moveCellEditing(-1); return;
        default: QPlainTextEdit::keyPressEvent(event);
        }
    }

private:
    // Removes the selection or, without one, a single unit beside the caret. Backspace at the
    // start and Delete at the end of the cell do nothing.
    void erase(bool forward)
    {
        QTextCursor c = textCursor();
        const int length = int(toPlainText().size());
        if (!c.hasSelection()) {
            const int at = c.position();
            if ((!forward && at == 0) || (forward && at == length))
                return;
            // Selects the unit to remove. From caret 3, Backspace covers 2 to 3 and Delete covers
            // 3 to 4.
            c.setPosition(forward ? at : at - 1);
            c.setPosition(forward ? at + 1 : at, QTextCursor::KeepAnchor);
        }
        const int from = c.selectionStart();
        const int to = c.selectionEnd();
        QString text = toPlainText();
        text.remove(from, to - from);
        // This emits textChanged, which carries the new text to the drawn table, and it resets the
        // cursor and the undo history. The caret therefore has to be set again: removing 1 to 3
        // from "abcd" leaves "ad" with the caret at 1.
        setPlainText(text); // the value in one step
        QTextCursor caret = textCursor();
        caret.setPosition(from);
        setTextCursor(caret);
    }

    // Moves the caret by one unit and steps into the neighbouring cell when it already stands at
    // that end without a selection.
    void arrow(int direction)
    {
        const QTextCursor c = textCursor();
        const int length = int(toPlainText().size());
        if (!c.hasSelection() && direction < 0 && c.position() == 0) {
            tools_.moveCellEditing(-1);
            return;
        }
        if (!c.hasSelection() && direction > 0 && c.position() == length) {
            tools_.moveCellEditing(1);
            return;
        }
        QTextCursor next = c;
        // Counts from the anchor, which equals the caret when nothing is selected. A selection
        // anchored at 2 and reaching to 5 collapses to 3 on Right and to 1 on Left.
        next.setPosition(std::clamp(c.anchor() + direction, 0, length));
        setTextCursor(next);
    }

    // Up and Down change the row at once, even from the middle of a cell with several lines.
    void vertical(int direction) { tools_.moveCellEditingVertically(direction); }

    NoteEditorTools& tools_;
};

QPlainTextEdit* NoteEditorTools::cellEditor() const
{
    return cellEditor_;
}

bool NoteEditorTools::mayReadLocalImage(const QString& path) const
{
    if (path.startsWith(QStringLiteral("\\\\")) || path.startsWith(QStringLiteral("//")))
        return false; // a network share would send the user's credentials
    // The picker and the drop handler register a path before they insert its embed, so those
    // pictures pass. A path that merely stands in a note's text must be known to the state in the
    // same way.
    return state_.isInsertedImage(path);
}

// Geometry of embeds in the editor's viewport.

QRectF NoteEditorTools::embedRect(qsizetype position) const
{
    // Finds the rectangle of the image or table at a document position, in viewport coordinates.
    // It is empty for another kind of embed and for a block that has no layout yet.
    QTextDocument* doc = controller_->document();
    const QTextBlock block = doc->findBlock(int(position));
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    const int rel = int(position - block.position());
    const QTextLine line = layout->lineForTextPosition(rel);
    if (!line.isValid())
        return {};
    const std::optional<OrderedJson> embed = controller_->bridge().embedAt(position);
    if (!embed || embed->isEmpty())
        return {};
    rich_text::EmbedContext c;
    c.type = embed->members().front().key;
    c.value = embed->members().front().value;
    c.attributes = controller_->bridge().attributesAt(position);
    c.position = position;
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    // The text width less the side margins of the root frame and the block, and 2 more. A text
    // width of 700 with root margins of 20 each and a left block margin of 10 leaves 700 - 40 - 10
    // - 2 = 648.
    c.availableWidth = doc->textWidth() - root.leftMargin() - root.rightMargin() - block.blockFormat().leftMargin()
                     - block.blockFormat().rightMargin() - 2;
    c.font = doc->defaultFont();
    QSizeF size;
    std::optional<QPointF> painted;
    if (c.type == note_embeds::kImage) {
        size = images_->size(c);
        painted = images_->paintedAt(position);
    } else if (c.type == note_embeds::kTable) {
        size = tables_->size(c);
        painted = tables_->paintedAt(position);
    } else {
        return {};
    }
    // Where it was drawn; before its first paint, where the line puts it.
    // An object stands on the baseline with the font's descent below it,
    // never above its line's top.
    const qreal descent = QFontMetricsF(c.font).descent();
    // How far below the line's top the object begins. With an ascent of 100, a descent of 5 and a
    // height of 90 it is 100 - 85 = 15; from a height of 105 on it is 0.
    const qreal rise = std::max<qreal>(0, line.ascent() - (size.height() - descent));
    const QPointF top = painted.value_or(layout->position() + QPointF(line.cursorToX(rel), line.y() + rise));
    // The positions so far count from the top of the document. At a scroll value of 120, a top of
    // 500 lies at 380 in the viewport.
    const QPointF scroll(editor_->horizontalScrollBar()->value(), editor_->verticalScrollBar()->value());
    return QRectF(top - scroll, size);
}

std::optional<std::pair<qsizetype, QRectF>> NoteEditorTools::embedUnder(QPointF at, const QString& type) const
{
    if (!editor_ || !controller_)
        return std::nullopt;
    // Mouse positions are relative to the viewport, while the hit test expects document
    // coordinates, so the scroll offset is added here and taken off again in embedRect.
    const QPointF scroll(editor_->horizontalScrollBar()->value(), editor_->verticalScrollBar()->value());
    const int hit = controller_->document()->documentLayout()->hitTest(at + scroll, Qt::FuzzyHit);
    // The hit test gives the nearest caret position, which lies behind an object when its right
    // half is pressed. The position before it is therefore tried as well.
    for (int p : {hit, hit - 1}) {
        if (p < 0)
            continue;
        const std::optional<OrderedJson> embed = controller_->bridge().embedAt(p);
        if (!embed || embed->isEmpty() || embed->members().front().key != type)
            continue;
        const QRectF r = embedRect(p);
        // A fuzzy hit also answers for points beside an object, so the rectangle has the last
        // word.
        if (r.contains(at))
            return std::pair{qsizetype(p), r};
    }
    return std::nullopt;
}

// Tries the possible targets in order: the resize handle of an image, the menu handle of a table,
// then a cell. Returns true when one of them took the press.
bool NoteEditorTools::handleViewportPress(QPointF at)
{
    // A press outside the edited cell commits it first. That can rewrite the table in the
    // document, so the lookups below have to come afterwards.
    if (isTableEditing_ && !(tableEditingRect_ && tableEditingRect_->contains(at)))
        maybeStopTableEditing();
    const bool readOnly = controller_->isReadOnly();
    if (const auto image = embedUnder(at, note_embeds::kImage); image && !readOnly) {
        // Only the handle starts a drag. The size at this moment is kept as the base for the moves
        // that follow.
        if (DesktopImageEmbedBuilder::handleRect(image->second).contains(at)) {
            dragImage_ = image->first;
            dragStart_ = at;
            dragStartSize_ = image->second.size();
            images_->setResizing(image->first, dragStartSize_);
            editor_->viewport()->setCursor(Qt::SizeFDiagCursor);
            return true;
        }
    }
    if (const auto table = embedUnder(at, note_embeds::kTable)) {
        const OrderedJson embed = *controller_->bridge().embedAt(table->first);
        const std::optional<TableEmbedData> data = tables_->dataOf(embed.members().front().value);
        if (!data || data->isEmpty())
            return false;
        rich_text::EmbedContext c;
        c.value = embed.members().front().value;
        c.position = table->first;
        c.availableWidth = table->second.width();
        c.font = controller_->document()->defaultFont();
        // The layout's coordinates start at the table's own corner, so it is built for the drawn
        // width and the press is made relative to that corner.
        const TableLayout l = tables_->layout(c);
        const QPointF local = at - table->second.topLeft();
        if (!l.handle.isEmpty() && l.handle.contains(local)) {
            showTableMenu(data->id(), editor_->viewport()->mapToGlobal(
                                          (table->second.topLeft() + l.handle.bottomLeft()).toPoint()));
            return true;
        }
        if (const auto cell = l.cellAt(local)) {
            if (tables_->isReadOnly(*data))
                return true; // a tap on a read-only cell does nothing
            startCellEditing(data->id(), cell->first, cell->second, true);
            return true;
        }
    }
    return false;
}

void NoteEditorTools::handleViewportMove(QPointF at, Qt::MouseButtons buttons)
{
    if (dragImage_ && (buttons & Qt::LeftButton)) {
        const QPointF delta = at - dragStart_;
        // Measured from the start of the drag rather than from the last move, so steps do not add
        // up errors. A 200 by 100 image dragged by (30, -20) becomes 230 by 80; width and height
        // are held within the limits separately, so the proportions may change.
        const QSizeF size(std::clamp(dragStartSize_.width() + delta.x(), DesktopImageEmbedBuilder::minSize,
                                     DesktopImageEmbedBuilder::maxSize),
                          std::clamp(dragStartSize_.height() + delta.y(), DesktopImageEmbedBuilder::minSize,
                                     DesktopImageEmbedBuilder::maxSize));
        images_->setResizing(*dragImage_, size);
        // The size during a drag lives in the image builder, not in the document. Marking the
        // object's one character as changed makes the layout ask for the size again.
        controller_->document()->markContentsDirty(int(*dragImage_), 1);
        editor_->viewport()->update();
        return;
    }
    const auto image = embedUnder(at, note_embeds::kImage);
    const std::optional<qsizetype> hovered = image ? std::optional(image->first) : std::nullopt;
    // This runs on mouse moves, so it repaints only when another image, or none, is under the
    // pointer.
    if (hovered != images_->hovered()) {
        images_->setHovered(hovered);
        editor_->viewport()->update();
    }
    if (image)
        editor_->viewport()->setCursor(DesktopImageEmbedBuilder::handleRect(image->second).contains(at)
                                           ? Qt::SizeFDiagCursor
                                           : Qt::OpenHandCursor);
}

// Ends a drag and writes the size into the note as image attributes. Returns false when no drag
// was under way.
bool NoteEditorTools::handleViewportRelease()
{
    if (!dragImage_)
        return false;
    const qsizetype dragged = *dragImage_;
    dragImage_.reset();
    rich_text::RichTextController* c = controller_;
    // Must be read before setResizing(std::nullopt) drops the size of the drag. The position is
    // enough to name the image being resized.
    const QSizeF size = images_->size([&] {
        rich_text::EmbedContext e;
        e.position = dragged;
        return e;
    }());
    images_->setResizing(std::nullopt);
    // The first image with this source takes the size, in place: one step.
    const std::optional<OrderedJson> embed = c->bridge().embedAt(dragged);
    const QString source = embed ? embed->value(note_embeds::kImage).toString() : QString();
    qsizetype at = 0;
    std::optional<qsizetype> target;
    OrderedJson attributes;
    const Delta document = c->toDelta();
    for (const DeltaOp& op : document.ops()) {
        if (op.isEmbed() && op.embedType() == note_embeds::kImage && op.embedValue().toString() == source) {
            target = at;
            attributes = op.attributes;
            break;
        }
        // Turns the list of operations into document positions: after the text "abc", the next
        // operation starts at 3.
        at += op.length();
    }
    // The image can be gone from the document by now. The release still counts as handled, because
    // it ended a drag.
    if (!target) {
        vlog::warn("이미지를 찾지 못했습니다.");
        return true;
    }
    Delta change;
    // Retaining one character with attributes changes just those attributes. The image embed stays
    // in place, and the selection is handed back unchanged.
    change.retain(*target).retain(1, note_embeds::resizedImageAttributes(attributes, size.width(), size.height()));
    c->compose(change, c->selection());
    saveDetached("saving after a resize");
    return true;
}

// Lets functions that are not coroutines start a save without waiting for it. The state is
// guarded, so a save that starts after it has gone does nothing.
void NoteEditorTools::saveDetached(const char* what)
{
    async::runDetached([state = QPointer<NoteScreenState>(&state_)]() -> QCoro::Task<> {
        if (state)
            co_await state->saveNote();
    }, what);
}

// Pictures.

QCoro::Task<> NoteEditorTools::pickAndInsertImage(qsizetype offset)
{
    QPointer<NoteEditorTools> self(this);
    QStringList extensions;
    // Each entry loses its first character, because the file filter takes bare extensions, like
    // the "pdf" of the PDF import.
    for (const QString& e : NoteImages::pictureExtensions())
        extensions << e.mid(1);
    const QString title = QStringLiteral("이미지 선택");
    QList<platform::FileFilter> filters{{QStringLiteral("이미지"), extensions}};
    const QStringList files = co_await platform::systemFileDialogs().openFiles(&screen_, title, filters, false);
    if (!self || files.isEmpty() || !controller_)
        co_return;
    const QString path = files.first();
    if (path.isEmpty()) {
        vlog::warn("Selected image has no local path; cannot insert.");
        co_return;
    }
    try {
        rich_text::RichTextController* c = controller_;
        // Clamped after the picker closes, since the note may have changed while it was open.
        offset = std::clamp<qsizetype>(offset, 0, c->length() - 1);
        // Registered before the embed goes in: inserting can lead to painting, and
        // mayReadLocalImage refuses a path the state does not know.
        state_.registerInsertedImage(path);
        c->replaceEmbed(offset, 0, OrderedJson(OrderedJson::Object{{note_embeds::kImage, OrderedJson(path)}}));
        snack(QStringLiteral("이미지가 삽입되었습니다."));
        co_await state_.saveNote();
    } catch (const std::exception& e) {
        vlog::warn("Error picking image: ", e.what());
    }
}

// Takes the first file of a drop and ignores the others. True means the drop was dealt with,
// including the case where the user just gets a message about the format.
bool NoteEditorTools::dropFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty() || !controller_ || controller_->isReadOnly())
        return false;
    const QUrl first = urls.first();
    if (!first.isLocalFile())
        return false; // a dragged web address is text
    const QString path = first.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    if (!NoteImages::isPictureName(name)) {
        // Matches by extension alone, so the rejected file is not opened to name its type.
        const QString mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
        snack(QStringLiteral("지원되는 이미지 형식이 아닙니다: ") + mime + QStringLiteral(", ") + name);
        return true;
    }
    // The picture replaces the selection, or goes in at the caret when nothing is selected. A
    // selection from 4 to 9 is replaced as position 4 with length 5.
    const rich_text::TextSelection s = controller_->selection();
    state_.registerInsertedImage(path);
    controller_->replaceEmbed(s.start(), s.end() - s.start(),
                              OrderedJson(OrderedJson::Object{{note_embeds::kImage, OrderedJson(path)}}));
    snack(QStringLiteral("이미지가 삽입되었습니다."));
    return true;
}

// Tables.

QCoro::Task<> NoteEditorTools::insertTable(qsizetype offset)
{
    QPointer<NoteEditorTools> self(this);
    auto* dialog = new common::AppDialog(&screen_, QStringLiteral("테이블 삽입"));
    dialog->setObjectName(QStringLiteral("insertTableDialog"));
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* rows = new QLineEdit(QStringLiteral("3"), body);
    rows->setObjectName(QStringLiteral("tableRowsField"));
    rows->setPlaceholderText(QStringLiteral("3"));
    auto* columns = new QLineEdit(QStringLiteral("3"), body);
    columns->setObjectName(QStringLiteral("tableColumnsField"));
    columns->setPlaceholderText(QStringLiteral("3"));
    for (auto [label, field] : {std::pair{QStringLiteral("행 수"), rows}, std::pair{QStringLiteral("열 수"), columns}}) {
        auto* box = new QVBoxLayout();
        box->setSpacing(4);
        box->addWidget(new QLabel(label, body));
        box->addWidget(field);
        column->addLayout(box);
    }
    dialog->setBody(body);
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("tableCancel"), common::AppDialog::Reject);
    dialog->addButton(QStringLiteral("삽입"), QStringLiteral("tableInsert"), common::AppDialog::Accept);
    const int answer = co_await common::dialogAnswer(dialog);
    if (!self || answer != QDialog::Accepted || !controller_)
        co_return;
    bool ok = false;
    // toInt gives 0 for text that is not a number, so ok is needed to tell that from a typed 0.
    // Unreadable text falls back to 3.
    int r = rows->text().trimmed().toInt(&ok);
    if (!ok)
        r = 3;
    int c = columns->text().trimmed().toInt(&ok);
    if (!ok)
        c = 3;
    if (r > TableEmbedData::maxRows || c > TableEmbedData::maxColumns) {
        snack(kTableLimitMessage);
        co_return;
    }
    try {
        vlog::info("🔧 Creating table: rows=", r, ", cols=", c);
        rich_text::RichTextController* doc = controller_;
        offset = std::clamp<qsizetype>(offset, 0, doc->length() - 1);
        // The table's id is the current time in milliseconds. It is stored with the table, and
        // later edits find the table by it.
        const TableEmbedData data =
            TableEmbedData::create(r, c, QString::number(QDateTime::currentMSecsSinceEpoch()));
        // The whole table takes one position, so a table inserted at 7 leaves the caret at 8.
        doc->replaceEmbed(offset, 0, tableEmbed(data), rich_text::TextSelection::caret(offset + 1));
        vlog::info("🔧 Table inserted at offset ", offset);
        saveDetached("saving a new table");
    } catch (const std::exception& e) {
        vlog::warn("❌ Error inserting table: ", e.what());
    }
}

// Finds a table by its id, because positions shift with edits while the id stays. It walks a copy
// of the document, and the position it returns holds only until the next change.
std::optional<std::pair<qsizetype, TableEmbedData>> NoteEditorTools::findTable(const QString& id) const
{
    if (!controller_)
        return std::nullopt;
    qsizetype at = 0;
    const Delta document = controller_->toDelta();
    for (const DeltaOp& op : document.ops()) {
        if (op.isEmbed() && op.embedType() == note_embeds::kTable) {
            if (const std::optional<TableEmbedData> data = tables_->dataOf(op.embedValue()); data && data->id() == id)
                return std::pair{at, *data};
        }
        // An operation counts for at least one position, so the walk moves on even if a length is
        // given as 0.
        at += std::max<qsizetype>(op.length(), 1);
    }
    return std::nullopt;
}

// The way back into the note for cell edits and for row and column changes. It refuses a read-only
// note, a table over the limit, whether new or stored, and an id that is no longer there; false
// means that nothing was changed or saved.
bool NoteEditorTools::updateTable(const TableEmbedData& data)
{
    if (!controller_ || controller_->isReadOnly() || data.overLimit())
        return false;
    const auto found = findTable(data.id());
    if (!found || found->second.overLimit())
        return false;
    // Replaces exactly the table's one position, so the text around it does not move.
    controller_->replaceEmbed(found->first, 1, tableEmbed(data), rich_text::TextSelection::caret(found->first + 1));
    saveDetached("saving a table");
    return true;
}

// Keeps table ids unique, which findTable relies on: with two tables under one id it returns the
// first, and edits made in the second would land there. The span runs from the first changed
// position to just before the end given.
void NoteEditorTools::freshenDuplicateTableIds(qsizetype from, qsizetype to)
{
    // Only a change that brought a table in can make two tables share an id.
    // Runs on every edit: it looks at the changed span only, never copies the note.
    const QTextDocument* doc = controller_->document();
    bool arrived = false;
    // An embed appears in the text as one object replacement character. Testing that character
    // first avoids asking the bridge about ordinary text.
    for (qsizetype p = std::max<qsizetype>(from, 0); p < std::min<qsizetype>(to, controller_->length()) && !arrived; ++p)
        if (doc->characterAt(int(p)) == QChar::ObjectReplacementCharacter)
            if (const auto e = controller_->bridge().embedAt(p); e && e->contains(note_embeds::kTable))
                arrived = true;
    if (!arrived)
        return;
    // A table did arrive, so the whole note is walked once and the tables are collected with their
    // positions.
    QSet<QString> ids;
    QList<std::pair<qsizetype, TableEmbedData>> tables;
    qsizetype at = 0;
    const Delta document = controller_->toDelta();
    for (const DeltaOp& op : document.ops()) {
        if (op.isEmbed() && op.embedType() == note_embeds::kTable)
            if (const auto data = tables_->dataOf(op.embedValue()))
                tables.append({at, *data});
        at += std::max<qsizetype>(op.length(), 1);
    }
    // The tables outside the change keep their ids; an arriving one that
    // repeats an id gets a fresh one.
    for (const auto& [p, data] : tables)
        if (p < from || p >= to)
            ids.insert(data.id());
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    for (const auto& [p, data] : tables) {
        if (p < from || p >= to)
            continue;
        // Tables are handled in document order. If two copies with the same new id arrive
        // together, the first keeps it and the second is renamed. A table over the limit keeps its
        // id even when repeated; updateTable refuses to change it anyway.
        if (!ids.contains(data.id()) || data.overLimit()) {
            ids.insert(data.id());
            continue;
        }
        // Several copies can be renamed within one millisecond, so the number counts up past the
        // ids in use: if 1000 is taken, 1001 is next.
        while (ids.contains(QString::number(stamp)))
            ++stamp;
        const TableEmbedData fresh = data.withId(QString::number(stamp));
        ids.insert(fresh.id());
        Delta change;
        // One position goes out and one comes in, so the positions collected for the later tables
        // stay right.
        change.retain(p).del(1).insert(tableEmbed(fresh));
        controller_->composeSilently(change);
    }
}

// The frame shared by the row and column operations. The given function edits a copy of the cells
// and returns false to give up, in which case the note is neither changed nor saved.
void NoteEditorTools::structureChange(const QString& tableId,
                                      const std::function<bool(QList<QStringList>&)>& change)
{
    const auto found = findTable(tableId);
    if (!found || tables_->isReadOnly(found->second))
        return;
    QList<QStringList> cells = found->second.cloneCells();
    if (!change(cells))
        return;
    updateTable(found->second.copyWith(std::move(cells)));
}

void NoteEditorTools::addRow(const QString& tableId)
{
    structureChange(tableId, [&](QList<QStringList>& cells) {
        // A new row takes the width of the first row and has at least one cell. In a table with
        // three columns it consists of three empty strings.
        const qsizetype columns = cells.isEmpty() ? 1 : std::max<qsizetype>(cells.first().size(), 1);
        if (cells.size() >= TableEmbedData::maxRows) {
            snack(kTableLimitMessage);
            return false;
        }
        cells.append(QStringList(columns, QString()));
        return true;
    });
}

void NoteEditorTools::addColumn(const QString& tableId)
{
    structureChange(tableId, [&](QList<QStringList>& cells) {
        if (!cells.isEmpty() && cells.first().size() >= TableEmbedData::maxColumns) {
            snack(kTableLimitMessage);
            return false;
        }
        // A table without rows becomes a single empty cell. Otherwise the rows grow together,
        // which keeps them the same length.
        if (cells.isEmpty())
            cells.append(QStringList{QString()});
        else
            for (QStringList& row : cells)
                row.append(QString());
        return true;
    });
}

void NoteEditorTools::removeLastRow(const QString& tableId)
{
    structureChange(tableId, [](QList<QStringList>& cells) {
        // The last remaining row stays, as does the last column in removeLastColumn, so these
        // operations cannot empty a table.
        if (cells.size() <= 1)
            return false;
        cells.removeLast();
        return true;
    });
}

void NoteEditorTools::removeLastColumn(const QString& tableId)
{
    structureChange(tableId, [](QList<QStringList>& cells) {
        if (cells.isEmpty() || cells.first().size() <= 1)
            return false;
        // removeLast() needs at least one element, so a row that is already empty is skipped.
        for (QStringList& row : cells)
            if (!row.isEmpty())
                row.removeLast();
        return true;
    });
}

// The actions keep the table's id and look the table up again when triggered, so a change to the
// note behind the open menu does not send them to a wrong position.
QMenu* NoteEditorTools::showTableMenu(const QString& tableId, QPoint globalAt)
{
    const auto found = findTable(tableId);
    if (!found)
        return nullptr;
    auto* menu = new QMenu(&screen_);
    menu->setObjectName(QStringLiteral("tableMenu"));
    // The menu deletes itself on closing, so the returned pointer must not be kept beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu { background: white; color: %1; border-radius: 8px; } "
                                       "QMenu::item { padding: 12px 16px; } QMenu::item:selected { background: %2; }")
                            .arg(common::themecolors::grey900.name(), common::themecolors::grey200.name()));
    auto add = [&](const QString& label, void (NoteEditorTools::*op)(const QString&)) {
        QAction* a = menu->addAction(label);
        a->setObjectName(label);
        connect(a, &QAction::triggered, this, [this, op, tableId] { (this->*op)(tableId); });
    };
    add(QStringLiteral("행 추가"), &NoteEditorTools::addRow);
    add(QStringLiteral("열 추가"), &NoteEditorTools::addColumn);
    // Offers a removal only where a row or column would be left, the same condition that the
    // operation checks again.
    if (found->second.rowCount() > 1)
        add(QStringLiteral("마지막 행 삭제"), &NoteEditorTools::removeLastRow);
    if (found->second.columnCount() > 1)
        add(QStringLiteral("마지막 열 삭제"), &NoteEditorTools::removeLastColumn);
    menu->popup(globalAt);
    return menu;
}

// Inline cell editing.

void NoteEditorTools::setTableEditing(bool on)
{
    // Repeated calls with the same value end here, so the event filter and the editor's caret are
    // switched once per change.
    if (on == isTableEditing_)
        return;
    isTableEditing_ = on;
    if (on) {
        if (state_.isSlashMenuVisible()) {
            state_.setSlashMenuVisible(false);
            hideSlashCommandMenu(false);
        }
        state_.setItemDropdownVisible(false);
        if (editor_) {
            // The cell editor is a widget of its own above the note. The note's caret and
            // selection are switched off so that two carets do not show at the same time.
            editor_->setCaretAndSelectionEnabled(false);
            if (editor_->hasFocus())
                editor_->clearFocus();
        }
        // Installed on the application, so the filter also sees events of widgets outside the
        // editor. It has to be removed again when the editing ends.
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        tableEditingRect_.reset();
        if (editor_)
            editor_->setCaretAndSelectionEnabled(true);
        // Going from one cell to the next switches editing off and on within one call. Waiting a
        // frame and testing the flag keeps the note from taking the focus away from the new cell.
        afterFrame(this, [this] {
            if (editor_ && !isTableEditing_)
                editor_->setFocus();
        });
    }
}

// Opens a cell for editing and commits the one that was open. The id is taken by value on purpose:
// the move functions pass editTableId_ itself, and stopCellEditing clears that member before the
// id is used here again.
void NoteEditorTools::startCellEditing(QString tableId, int row, int column, bool caretAtEnd)
{
    if (!controller_ || !editor_)
        return;
    // Asking for the cell already being edited changes nothing, so its caret and unsaved text
    // stay.
    if (isTableEditing_ && editTableId_ == tableId && editRow_ == row && editColumn_ == column)
        return;
    if (isTableEditing_)
        stopCellEditing(true);
    // Looked up after the commit above, which may have replaced the table. If the target is
    // missing, read-only or out of range, the earlier cell stays closed.
    const auto found = findTable(tableId);
    if (!found || tables_->isReadOnly(found->second) || row < 0 || column < 0 || row >= found->second.rowCount()
        || column >= found->second.columnCount())
        return;
    const QString text = found->second.cells()[row][column];
    editTableId_ = tableId;
    editRow_ = row;
    editColumn_ = column;
    // The builder learns of the edited cell and its live text before the table is laid out again
    // below.
    tables_->setEditing(TableEmbedBuilder::Editing{tableId, row, column, text});
    setTableEditing(true);
    // One editor widget serves the cells in turn, so the signal is connected just once, when it is
    // made.
    if (!cellEditor_) {
        cellEditor_ = new TableCellEditor(*this, editor_->viewport());
        connect(cellEditor_, &QPlainTextEdit::textChanged, this, [this] {
            if (!isTableEditing_ || !cellEditor_)
                return;
            // While typing, the text goes to the builder alone and reaches the note in
            // stopCellEditing. More lines can make the row taller, so the table is laid out again
            // and the editor follows it.
            tables_->setEditing(TableEmbedBuilder::Editing{editTableId_, editRow_, editColumn_, cellEditor_->toPlainText()});
            // Every keystroke: the table is looked up once for both the relayout and the placing.
            if (const auto t = findTable(editTableId_)) {
                controller_->document()->markContentsDirty(int(t->first), 1);
                placeCellEditorAt(t->first);
            }
        });
    }
    {
        // Loading the cell's text must not count as typing, so textChanged is held back for this
        // one call.
        const QSignalBlocker quiet(cellEditor_);
        cellEditor_->setPlainText(text);
    }
    QTextCursor caret = cellEditor_->textCursor();
    // Moving forward enters a cell at its start and moving back enters at its end, so the caret
    // continues from the side it came from.
    caret.setPosition(caretAtEnd ? int(text.size()) : 0);
    cellEditor_->setTextCursor(caret);
    controller_->document()->markContentsDirty(int(found->first), 1);
    placeCellEditorAt(found->first);
    cellEditor_->show();
    cellEditor_->raise();
    cellEditor_->setFocus();
    // Placed a second time because the table may have been painted by then, and embedRect prefers
    // the painted position over the one worked out from the line.
    afterFrame(this, [this] {
        if (isTableEditing_ && cellEditor_) {
            cellEditor_->setFocus();
            placeCellEditor();
        }
    });
}

void NoteEditorTools::placeCellEditor()
{
    if (!isTableEditing_ || !cellEditor_ || !controller_)
        return;
    if (const auto found = findTable(editTableId_))
        placeCellEditorAt(found->first);
}

// Lays the editor over the edited cell. The position must hold a table, as one just returned by
// findTable does, because its embed is read without a test.
void NoteEditorTools::placeCellEditorAt(qsizetype tablePosition)
{
    if (!isTableEditing_ || !cellEditor_ || !controller_)
        return;
    const QRectF box = embedRect(tablePosition);
    rich_text::EmbedContext c;
    c.value = *controller_->bridge().embedAt(tablePosition)->find(note_embeds::kTable);
    c.position = tablePosition;
    c.availableWidth = box.width();
    c.font = controller_->document()->defaultFont();
    const TableLayout l = tables_->layout(c);
    // rowTops has one entry more than there are rows: four entries mean three rows, so the rows 0
    // to 2 pass.
    if (editRow_ >= l.rowTops.size() - 1)
        return;
    const QRectF cell = l.cellRect(editRow_, editColumn_).translated(box.topLeft());
    // Kept so that handleViewportPress can tell a press inside the edited cell from one outside
    // it.
    tableEditingRect_ = cell;
    cellEditor_->setGeometry(cell.toAlignedRect());
}

// Ends the editing of a cell: it writes the text back if asked to, clears the edit state, hides
// the editor and gives the keyboard back to the note.
void NoteEditorTools::stopCellEditing(bool save)
{
    if (!isTableEditing_)
        return;
    // The text and the cell's address are copied first, because writing the table and clearing the
    // members below change what they come from.
    const QString text = cellEditor_ ? cellEditor_->toPlainText() : QString();
    const QString id = editTableId_;
    const int row = editRow_;
    const int column = editColumn_;
    const auto found = findTable(id);
    // The table may have lost rows or columns meanwhile, so the range is tested again. Unchanged
    // text is not written, so walking through cells causes no edits and no saves.
    if (save && found && row < found->second.rowCount() && column < found->second.columnCount()
        && found->second.cells()[row][column] != text) {
        QList<QStringList> cells = found->second.cloneCells();
        cells[row][column] = text;
        updateTable(found->second.copyWith(std::move(cells))); // in place: the table keeps its position
    }
    editTableId_.clear();
    editRow_ = editColumn_ = -1;
    // Cleared after the write-back, so the builder goes back to drawing the cell from the table's
    // stored text.
    tables_->setEditing(std::nullopt);
    if (cellEditor_)
        cellEditor_->hide();
    setTableEditing(false);
    // Only the table was drawn with the edited cell: the rest of the note keeps its layout.
    if (controller_ && found)
        controller_->document()->markContentsDirty(int(found->first), 1);
}

void NoteEditorTools::maybeStopTableEditing()
{
    if (isTableEditing_)
        stopCellEditing(true);
}

// Walks the cells in reading order. In a table of two rows and three columns, forward from row 0,
// column 2 leads to row 1, column 0, and back again. At the first and the last cell it stays where
// it is.
void NoteEditorTools::moveCellEditing(int direction)
{
    const auto found = findTable(editTableId_);
    if (!found)
        return;
    const int rows = found->second.rowCount();
    const int columns = found->second.columnCount();
    int r = editRow_;
    int c = editColumn_;
    if (direction < 0) {
        if (c > 0)
            startCellEditing(editTableId_, r, c - 1, true);
        else if (r > 0)
            startCellEditing(editTableId_, r - 1, columns - 1, true);
    } else {
        if (c < columns - 1)
            startCellEditing(editTableId_, r, c + 1, false);
        else if (r < rows - 1)
            startCellEditing(editTableId_, r + 1, 0, false);
    }
}

// Goes to the same column in the row above or below, with the caret at the end of its text. Beyond
// the first or last row nothing happens, and the current cell stays open with its text
// uncommitted.
void NoteEditorTools::moveCellEditingVertically(int direction)
{
    const auto found = findTable(editTableId_);
    if (!found)
        return;
    const int r = editRow_ + direction;
    if (r >= 0 && r < found->second.rowCount())
        startCellEditing(editTableId_, r, editColumn_, true);
}

} // namespace vantorel::notes
