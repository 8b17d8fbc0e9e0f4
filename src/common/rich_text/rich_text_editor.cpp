/*
 * Shows a controller's document in a QTextEdit and turns keys, input-method text, clicks, pastes
 * and drops into calls on that controller, leaving caret movement and selecting to Qt. The
 * selection exists both in the view's cursor and in the controller; two sync methods copy it
 * across, and syncing_ keeps one from answering the other. While the controller loads new content,
 * the view sits on an empty page and returns afterwards. Painting puts code boxes, quote bars and
 * checkboxes beneath the text, working where it can from lines already laid out so that long notes
 * stay quick.
 */
#include "common/rich_text/rich_text_editor.h"

#include "common/rich_text/rich_text_style.h"
#include "common/rich_text/rich_text_style_rule.h"
#include "common/theme/palette.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>

namespace vantorel::rich_text {

namespace {

bool isCheckItem(const OrderedJson& line)
{
    const QString list = line.value(u"list").toString();
    return list == QLatin1String("checked") || list == QLatin1String("unchecked");
}

std::optional<Delta> deltaFrom(const QMimeData* source)
{
    if (!source->hasFormat(RichTextEditor::deltaMimeType))
        return std::nullopt;
    try {
        const Delta pasted = Delta::fromJsonText(source->data(RichTextEditor::deltaMimeType));
        // A retain or delete among the pasted operations would act on the note's own text around
        // the paste.
        Delta inserts; // only content, whatever the clipboard held
        for (const DeltaOp& op : pasted.ops())
            if (op.isInsert())
                inserts.push(op);
        return inserts;
    } catch (...) {
        // Data that can't be parsed counts as no Delta at all, so pasteAt goes on to the plain
        // text.
        return std::nullopt;
    }
}

QString plainFrom(const QMimeData* source)
{
    QString text = source->text();
    // The pair goes first; otherwise "\r\n" would turn into two line breaks. The controller splits
    // text at "\n" alone, so the other separators have to become one.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

RichTextEditor::RichTextEditor(RichTextController* controller, QWidget* parent)
    : QTextEdit(parent), controller_(controller), shortcuts_(noteSpaceShortcuts())
{
    // The page margins and the style rule's first pass come before the view
    // takes the document: with no view yet, neither lays out a line (after,
    // each would lay out the whole of a long note).
    applyMargins();
    styleRule_ = new RichTextStyleRule(controller->bridge());
    styleRule_->setParent(this);
    // Run through restyle so that the document's reports of the formatting aren't read back as
    // content.
    controller->restyle([this] { styleRule_->rehighlight(); });
    setDocument(controller->document());
    setAcceptRichText(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Keeps Tab in the editor, where handleTab uses it to indent.
    setTabChangesFocus(false);
    setFrameShape(QFrame::NoFrame);
    QPalette p = palette();
    p.setColor(QPalette::Text, common::palette::editorText);
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);

    embeds_ = new EmbedObjectHandler(controller->bridge(), this);
    embeds_->setViews({std::make_shared<HorizontalRuleEmbedBuilder>()});
    // The document's layout asks this handler for the size and drawing of each embed character, so
    // it belongs to the layout and not to the view.
    document()->documentLayout()->registerHandler(DeltaTextDocument::EmbedObjectType, embeds_);

    setReadOnly(controller->isReadOnly());
    connect(controller, &RichTextController::readOnlyChanged, this, [this](bool ro) { setReadOnly(ro); });
    connect(controller, &RichTextController::contentAboutToBeReplaced, this, &RichTextEditor::stepAsideForLoad);
    connect(controller, &RichTextController::contentReplaced, this, &RichTextEditor::returnAfterLoad);
    connect(controller, &RichTextController::selectionChanged, this, &RichTextEditor::syncCursorFromController);
    // Both signals are needed: a selection can be dropped with the caret staying where it is, and
    // a caret can move with nothing selected.
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichTextEditor::syncControllerFromCursor);
    connect(this, &QTextEdit::selectionChanged, this, &RichTextEditor::syncControllerFromCursor);
    // Move events then arrive with no button pressed, which the hand cursor over links and embeds
    // relies on.
    viewport()->setMouseTracking(true);
}

RichTextEditor::~RichTextEditor()
{
    // The document is the controller's and can outlast this view; its layout would go on calling
    // the handler.
    document()->documentLayout()->unregisterHandler(DeltaTextDocument::EmbedObjectType, embeds_);
}

void RichTextEditor::applyMargins()
{
    controller_->setPageMargins(style::editorMargins);
}

void RichTextEditor::setEmbedViews(std::vector<std::shared_ptr<EmbedView>> views)
{
    embeds_->setViews(std::move(views));
    // Only an embed laid out already has its size from the old views (a
    // note just opened has its first lines laid out, often with none).
    if (!hasLaidOutEmbed())
        return;
    // Laid out again from the top, lazily as for a new document: marking it
    // all dirty would lay out every line of a long note at once.
    document()->setPageSize(document()->pageSize());
}

// Looks for an embed in the blocks that have lines. Blocks not reached by the layout are passed
// over before their fragments are read, and they will get their size from the new views anyway.
bool RichTextEditor::hasLaidOutEmbed() const
{
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b.layout()->lineCount() == 0)
            continue;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().objectType() == DeltaTextDocument::EmbedObjectType)
                return true;
    }
    return false;
}

void RichTextEditor::setCaretAndSelectionEnabled(bool enabled)
{
    caretAndSelection_ = enabled;
    setCursorWidth(enabled ? 1 : 0);
    // Collapses to the extent, where the caret was, so that no selection stays behind that the
    // user can't clear. The same flag turns away keys, input-method text and clicks.
    if (!enabled)
        controller_->updateSelection(TextSelection::caret(controller_->selection().extent));
    viewport()->update();
}

void RichTextEditor::stepAsideForLoad()
{
    // While new content goes in, the view shows an empty page: its caret
    // would ride to the end of the new text and showing it there (or the
    // selection it leaves behind) would lay out every line. Back on the
    // document, the caret starts at the top and Qt lays out lazily from there.
    if (!loadPage_)
        loadPage_ = new QTextDocument(this);
    // Changing documents gives the view a new cursor at 0, and its signals would otherwise be
    // written into the controller as a selection.
    syncing_ = true;
    setDocument(loadPage_);
    syncing_ = false;
}

// Runs on contentReplaced, which setDelta sends before selectionChanged; that second signal then
// lines up the new cursor with the controller's caret.
void RichTextEditor::returnAfterLoad()
{
    syncing_ = true;
    setDocument(controller_->document());
    syncing_ = false;
}

void RichTextEditor::syncCursorFromController()
{
    if (syncing_)
        return;
    const TextSelection s = controller_->selection();
    QTextCursor c = textCursor();
    // Stops here when both agree already, so the view's cursor isn't set again without need.
    if (c.anchor() == s.base && c.position() == s.extent)
        return;
    syncing_ = true;
    // The base is set first and the extent drags from it, which keeps the direction: base 8 and
    // extent 3 select the same text as 3 and 8, but with the caret at the front.
    c.setPosition(int(s.base));
    c.setPosition(int(s.extent), QTextCursor::KeepAnchor);
    setTextCursor(c);
    syncing_ = false;
}

void RichTextEditor::syncControllerFromCursor()
{
    if (syncing_)
        return;
    syncing_ = true;
    const QTextCursor c = textCursor();
    TextSelection s{c.anchor(), c.position()};
    // With selecting switched off, whatever Qt has selected reaches the controller as a bare
    // caret.
    if (!caretAndSelection_)
        s.base = s.extent;
    controller_->updateSelection(s);
    syncing_ = false;
}

qsizetype RichTextEditor::positionAt(const QPoint& viewportPoint) const
{
    return cursorForPosition(viewportPoint).position();
}

void RichTextEditor::typeText(const QString& text)
{
    const TextSelection s = controller_->selection();
    controller_->replaceText(s.start(), s.end() - s.start(), text);
    // Called in addition to the signal, as the controller sends that only when its own selection
    // changes, while the view's cursor may have been moved by the edit itself.
    syncCursorFromController();
    ensureCursorVisible();
}

void RichTextEditor::deleteRange(qsizetype from, qsizetype to)
{
    // Covers keys with nothing to delete, such as Backspace at the start of the document, where
    // both ends are equal; no step is made.
    if (to <= from)
        return;
    controller_->replaceText(from, to - from, QString(), TextSelection::caret(from));
    syncCursorFromController();
}

// Names the block attribute that Enter should end, or none. A length of 1 means the line holds
// just its "\n", and the next line must not carry the same attribute: an empty line in the middle
// of a code block stays code, and Enter adds another line there.
std::optional<QString> RichTextEditor::endingBlock(const QTextBlock& block, const TextSelection& s) const
{
    if (!s.isCollapsed() || block.length() != 1)
        return std::nullopt;
    const OrderedJson line = controller_->bridge().lineAttributes(block);
    const OrderedJson next = controller_->bridge().lineAttributes(block.next());
    for (const QString& key : {QStringLiteral("blockquote"), QStringLiteral("code-block")})
        if (line.value(key).toBool() && !(block.next().isValid() && next.value(key).toBool()))
            return key;
    return std::nullopt;
}

// Chooses between three meanings of Enter: ending a quote or code block, leaving a heading, and an
// ordinary split. The view's cursor is lined up afterwards in each case.
void RichTextEditor::handleEnter()
{
    const TextSelection s = controller_->selection();
    const QTextBlock block = document()->findBlock(int(s.start()));
    const OrderedJson line = controller_->bridge().lineAttributes(block);
    const qsizetype lineEnd = block.position() + block.length() - 1;
    if (const std::optional<QString> ending = endingBlock(block, s)) {
        // Enter on an empty last line of a quote or code block ends it: the line becomes plain.
        controller_->formatText(block.position(), 0, *ending, OrderedJson());
    } else if (line.contains(u"header") && s.end() == lineEnd && document()->findBlock(int(s.end())) == block) {
        // After a heading the new line is plain.
        Delta change;
        // With the caret at 5 in "Title\n", this keeps 5 characters, inserts a "\n" carrying the
        // heading's attributes and clears "header" on the old "\n". The inserted one now ends the
        // heading, the old one ends the new line. The retain of 1 hits that "\n" only because the
        // selection is known to end at the line's end.
        change.retain(s.start()).del(s.end() - s.start()).insert(QStringLiteral("\n"), line).retain(
            1, OrderedJson(OrderedJson::Object{{QStringLiteral("header"), OrderedJson()}}));
        controller_->compose(change, TextSelection::caret(s.start() + 1));
    } else {
        // replaceText gives the new "\n" the attributes of the line it splits, so Enter in a list
        // item starts another item.
        controller_->replaceText(s.start(), s.end() - s.start(), QStringLiteral("\n"));
    }
    syncCursorFromController();
    ensureCursorVisible();
}

void RichTextEditor::handleTab(bool outdent)
{
    const TextSelection s = controller_->selection();
    const QTextBlock first = document()->findBlock(int(s.start()));
    // A range that ends exactly at the start of a line doesn't include that line, hence the step
    // back by one.
    const QTextBlock last = document()->findBlock(int(s.isCollapsed() ? s.start() : std::max(s.start(), s.end() - 1)));
    Delta change;
    qsizetype at = 0;
    for (QTextBlock b = first; b.isValid() && b.blockNumber() <= last.blockNumber(); b = b.next()) {
        const OrderedJson line = controller_->bridge().lineAttributes(b);
        // A range indents only list lines; a caret indents its own line.
        if (!s.isCollapsed() && !line.contains(u"list"))
            continue;
        // A line without the attribute reads as 0, and outdenting it does nothing.
        const qint64 indent = line.value(u"indent").toInteger();
        if (outdent && indent <= 0)
            continue;
        // Going from 1 to 0 writes null, which removes the attribute, so a line at the margin
        // never stores an indent of 0.
        const qint64 next = indent + (outdent ? -1 : 1);
        const qsizetype lineEnd = b.position() + b.length() - 1;
        // The indent sits on the line's "\n". Retains are relative, so the distance is counted
        // from `at`, the position after the last "\n" marked; skipped lines are simply part of the
        // next distance.
        change.retain(lineEnd - at).retain(
            1, OrderedJson(OrderedJson::Object{{QStringLiteral("indent"), next > 0 ? OrderedJson(next) : OrderedJson()}}));
        at = lineEnd + 1;
    }
    // Passing the old selection keeps it in place, as indenting changes no positions. If no line
    // qualified, the change is empty and the controller does nothing.
    controller_->compose(change, s);
}

std::optional<QString> RichTextEditor::formatKeyAttribute(const QKeyEvent* event)
{
    // Ctrl (Command on macOS) with B, I, U; with Shift and S. They come
    // before the platform's own bindings (Ctrl+U deletes a line on X11).
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // An exact comparison, so Ctrl+Shift+B or Ctrl+Alt+B doesn't count as bold.
    if (mods == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_B: return QStringLiteral("bold");
        case Qt::Key_I: return QStringLiteral("italic");
        case Qt::Key_U: return QStringLiteral("underline");
        default: break;
        }
    } else if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_S) {
        return QStringLiteral("strike");
    }
    return std::nullopt;
}

// Works out the range for each deletion key with Qt's cursor movements on a copy of the cursor,
// then deletes it through the controller. Returns true for a deletion key even if nothing could be
// deleted, which keeps Qt from handling it on its own.
bool RichTextEditor::handleDeletion(QKeyEvent* event)
{
    QTextCursor c = textCursor();
    std::optional<QTextCursor::MoveOperation> move;
    // Shift+Backspace deletes like Backspace; with Ctrl or Alt the key is left to the platform
    // bindings checked next.
    if (event->key() == Qt::Key_Backspace && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        move = QTextCursor::PreviousCharacter;
    else if (event->matches(QKeySequence::Delete))
        move = QTextCursor::NextCharacter;
    else if (event->matches(QKeySequence::DeleteStartOfWord))
        move = QTextCursor::PreviousWord;
    else if (event->matches(QKeySequence::DeleteEndOfWord))
        move = QTextCursor::NextWord;
    else if (event->matches(QKeySequence::DeleteEndOfLine))
        move = QTextCursor::EndOfBlock;
    else if (!event->matches(QKeySequence::DeleteCompleteLine))
        return false;
    // An existing selection is what gets deleted, whichever key it was. Without one, an empty
    // `move` stands for deleting the whole line.
    if (!c.hasSelection()) {
        if (move) {
            c.movePosition(*move, QTextCursor::KeepAnchor);
        } else {
            // Selects from the block's start to its end, short of the "\n", so the line is emptied
            // and stays with its attributes.
            c.movePosition(QTextCursor::StartOfBlock);
            c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        }
    }
    deleteRange(c.selectionStart(), c.selectionEnd());
    return true;
}

void RichTextEditor::cutSelection()
{
    const TextSelection s = controller_->selection();
    deleteRange(s.start(), s.end());
}

void RichTextEditor::keyPressEvent(QKeyEvent* event)
{
    const bool readOnly = controller_->isReadOnly();
    // Ignored rather than swallowed, so that a parent widget can use the key.
    if (!caretAndSelection_) {
        event->ignore();
        return;
    }
    // Caught before Qt sees them: QTextEdit would undo in the document directly, without the
    // controller's recorded selections and change callback. In a read-only view they do nothing.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        if (!readOnly)
            event->matches(QKeySequence::Undo) ? controller_->undo() : controller_->redo();
        syncCursorFromController();
        return;
    }
    // Read-only content can still be copied this way; just the deletion is held back.
    if (event->matches(QKeySequence::Cut)) {
        copy();
        if (!readOnly)
            cutSelection();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        if (!readOnly)
            insertFromMimeData(QGuiApplication::clipboard()->mimeData());
        return;
    }
    // Read-only views keep Qt's own keys for moving and selecting. During a composition the keys
    // go to Qt as well, so they don't edit the text around the preedit.
    if (readOnly || composing_) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool command = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Tab:
        if (command)
            break; // left to the window (switching tabs and the like)
        handleTab(mods & Qt::ShiftModifier);
        return;
    // Shift+Tab usually arrives as this key and not as Tab with Shift, so both are handled.
    case Qt::Key_Backtab:
        if (command)
            break;
        handleTab(true);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: handleEnter(); return;
    default: break;
    }
    // Stands before handleDeletion, because a format key can also be a platform's deletion
    // binding.
    if (const std::optional<QString> key = formatKeyAttribute(event)) {
        controller_->toggleSelectionFormat(*key);
        return;
    }
    if (handleDeletion(event))
        return;
    // Shortcuts get the first look at a plain space typed at a caret. If one runs, the space
    // itself isn't inserted; if none does, it is typed like other text below.
    if (event->key() == Qt::Key_Space && !(mods & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        && controller_->selection().isCollapsed()) {
        if (runSpaceShortcuts(shortcuts_, *controller_)) {
            syncCursorFromController();
            return;
        }
    }
    const QString text = event->text();
    // Control characters such as the one Escape sends aren't printable and fall through. Alt isn't
    // ruled out, as some keyboard layouts use it to type characters.
    if (!text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
        typeText(text);
        return;
    }
    QTextEdit::keyPressEvent(event); // moving and selecting
}

void RichTextEditor::inputMethodEvent(QInputMethodEvent* event)
{
    if (controller_->isReadOnly() || !caretAndSelection_) {
        event->ignore();
        return;
    }
    const TextSelection s = controller_->selection();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        qsizetype from = s.start();
        qsizetype to = s.end();
        if (event->replacementLength() > 0) {
            // The replacement start is relative to the caret and often negative: caret 10, start
            // -3 and length 3 replace 7 to 10. A start before the document is held at 0.
            from = std::max<qsizetype>(0, s.extent + event->replacementStart());
            to = from + event->replacementLength();
        }
        controller_->replaceText(from, to - from, event->commitString());
        syncCursorFromController();
    } else if (!event->preeditString().isEmpty() && !s.isCollapsed()) {
        deleteRange(s.start(), s.end()); // composing over a selection replaces it
    }
    // Remembered for keyPressEvent. An event with no preedit ends the composition, whether it
    // committed text or was cancelled.
    composing_ = !event->preeditString().isEmpty();
    // The preedit is drawn by the text edit; it never enters the document.
    QInputMethodEvent preedit(event->preeditString(), event->attributes());
    // The passed event is a fresh one without the commit string, which the controller has inserted
    // already; the original would insert it twice.
    QTextEdit::inputMethodEvent(&preedit);
}

// The checkbox's place in viewport coordinates, shared by painting and clicking so the two can't
// drift apart. It is null for a line that isn't a check item or has no layout, and it never causes
// a layout.
QRectF RichTextEditor::checkboxRect(const QTextBlock& block) const
{
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0 || !isCheckItem(controller_->bridge().lineAttributes(block)))
        return {};
    const QTextLine line = layout->lineAt(0);
    const qreal size = style::checkboxSize;
    // Placed 6 pixels left of the first line's text and centred on its height. For a size of 16, a
    // line starting at x 40 and 24 high puts the box at x 18, 4 below the line's top.
    const QPointF at = layout->position() + QPointF(line.x() - size - 6, line.y() + (line.height() - size) / 2);
    return QRectF(at - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), QSizeF(size, size));
}

bool RichTextEditor::toggleCheckboxAt(const QPoint& viewportPoint)
{
    // Gives the line nearest to the point, so a click on the box, which lies left of the text,
    // still finds its line.
    const QTextBlock block = cursorForPosition(viewportPoint).block();
    const QRectF box = checkboxRect(block);
    // The 4 pixels added on each side make the small box easier to hit.
    if (box.isNull() || !box.adjusted(-4, -4, 4, 4).contains(viewportPoint) || controller_->isReadOnly())
        return false;
    const bool checked = controller_->bridge().lineAttributes(block).value(u"list").toString() == QLatin1String("checked");
    // Length 0 is enough, as "list" is a line attribute and the controller sets it on the line
    // holding the position.
    controller_->formatText(block.position(), 0, QStringLiteral("list"),
                            checked ? QStringLiteral("unchecked") : QStringLiteral("checked"));
    return true;
}

bool RichTextEditor::clickEmbedAt(const QPoint& viewportPoint)
{
    // The layout works in document coordinates, so the scroll offset is added to the viewport
    // point. An exact hit gives -1 where there is no text, instead of the nearest position.
    const int position = document()->documentLayout()->hitTest(
        viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), Qt::ExactHit);
    const std::optional<EmbedContext> c = embeds_->embedAt(document(), position);
    if (!c)
        return false;
    EmbedView& view = embeds_->viewFor(c->type);
    // An embed that takes no clicks leaves the press to Qt, which puts the caret there.
    if (!view.clickable())
        return false;
    view.click(*c);
    return true;
}

void RichTextEditor::mousePressEvent(QMouseEvent* event)
{
    if (!caretAndSelection_) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        // Checkboxes and embeds come before links and the caret; a press they use up doesn't move
        // the caret.
        if (toggleCheckboxAt(at) || clickEmbedAt(at))
            return;
        const int position = document()->documentLayout()->hitTest(
            at + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), Qt::ExactHit);
        // Without a link handler, pressing on a link places the caret as on other text.
        if (position >= 0 && onLinkTap_) {
            const OrderedJson link = controller_->bridge().attributesAt(position).value(u"link");
            if (link.isString() && !link.stringRef().isEmpty()) {
                onLinkTap_(link.stringRef());
                return;
            }
        }
    }
    QTextEdit::mousePressEvent(event);
}

void RichTextEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!caretAndSelection_) {
        event->accept();
        return;
    }
    const int position = document()->documentLayout()->hitTest(
        event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), Qt::ExactHit);
    bool hand = false;
    if (position >= 0) {
        hand = controller_->bridge().attributesAt(position).contains(u"link");
        // At an embed its view decides, and this overrides a link attribute on it: an embed that
        // takes no clicks shows the text cursor.
        if (const auto embed = controller_->bridge().embedAt(position); embed && !embed->isEmpty())
            hand = embeds_->viewFor(embed->members().front().key).clickable();
    }
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::IBeamCursor);
    QTextEdit::mouseMoveEvent(event);
}

QTextBlock RichTextEditor::firstBlockBelow(qreal y) const
{
    // By halves over the block numbers (a hit test walks every block above),
    // reading only blocks laid out already: the others lie below them, and
    // asking for their place would lay out everything down to them.
    int low = 0;
    int high = document()->blockCount() - 1;
    // With blocks 0 to 7 and y inside block 5, the middles are 3 (above, low 4), 5 (not above,
    // high 5) and 4 (above, low 5), which ends at 5. If all blocks lie above y, the last one is
    // returned.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QTextLayout* layout = document()->findBlockByNumber(middle).layout();
        if (layout->lineCount() > 0 && layout->position().y() + layout->boundingRect().height() <= y)
            low = middle + 1;
        else
            high = middle;
    }
    return document()->findBlockByNumber(low);
}

QRectF RichTextEditor::laidOutRect(const QTextBlock& block) const
{
    // A laid-out line of the root frame is where its layout says; asking the
    // document's layout instead costs more than the rest of the decoration.
    const QTextLayout* layout = block.layout();
    // A block not laid out yet has no place of its own, so the document's layout is asked after
    // all, which lays out the text down to it.
    if (!layout || layout->lineCount() == 0)
        return document()->documentLayout()->blockBoundingRect(block);
    QRectF r = layout->boundingRect();
    r.moveTopLeft(layout->position());
    return r;
}

// Draws what belongs to whole lines, from the first block in view downwards. Positions come from
// the layouts in document coordinates and are shifted by the scroll offset.
void RichTextEditor::paintLineDecorations(QPainter& painter)
{
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    const qreal left = root.leftMargin() - scroll.x();
    const qreal right = document()->textWidth() - root.rightMargin() - scroll.x();
    const qreal viewHeight = viewport()->height();
    QTextBlock block = firstBlockBelow(scroll.y());
    while (block.isValid() && block.previous().isValid()
           && controller_->bridge().lineAttributes(block.previous()).value(u"code-block").toBool())
        block = block.previous(); // a code box begun above the view
    // Grows over neighbouring code lines, so that they get a single frame: lines at 10 to 30 and
    // 30 to 50 become one box from 10 to 50. The first line that isn't code draws and clears it.
    std::optional<QRectF> codeBox;
    auto flushCode = [&] {
        if (!codeBox)
            return;
        painter.fillRect(*codeBox, common::palette::editorCodeBackground);
        painter.setPen(QPen(common::palette::editorCodeBorder, 1));
        // Moved in by half a pixel, so that the 1 pixel border lies wholly inside the filled area.
        painter.drawRect(codeBox->adjusted(0.5, 0.5, -0.5, -0.5));
        codeBox.reset();
    };
    painter.setRenderHint(QPainter::Antialiasing);
    for (; block.isValid(); block = block.next()) {
        const QRectF r = laidOutRect(block).translated(-scroll);
        // An open code box keeps the loop going below the view until its last line is found;
        // stopping early would draw its bottom border in the wrong place.
        if (r.top() > viewHeight && !codeBox)
            break;
        const OrderedJson line = controller_->bridge().lineAttributes(block);
        if (line.value(u"code-block").toBool()) {
            const QRectF box(left, r.top(), right - left, r.height());
            codeBox = codeBox ? codeBox->united(box) : box;
        } else {
            flushCode();
            // The check above was passed over for the code box's sake, so a line below the view
            // still has to end the loop here.
            if (r.top() > viewHeight)
                break;
        }
        if (line.value(u"blockquote").toBool())
            painter.fillRect(QRectF(left, r.top(), 3, r.height()), common::palette::editorQuoteBar);
        const QRectF box = checkboxRect(block);
        if (!box.isNull()) {
            const bool checked = line.value(u"list").toString() == QLatin1String("checked");
            painter.setPen(QPen(common::palette::editorCheckbox, 1.5));
            painter.setBrush(checked ? QBrush(common::palette::editorCheckbox) : Qt::NoBrush);
            painter.drawRoundedRect(box, 3, 3);
            if (checked) {
                painter.setPen(QPen(Qt::white, 2));
                // The tick's corners are fixed offsets from the box's top left and don't scale
                // with its size.
                painter.drawPolyline(QPolygonF{box.topLeft() + QPointF(3, 7), box.topLeft() + QPointF(6, 10),
                                               box.topLeft() + QPointF(11, 4)});
            }
            // Code boxes are outlined with the brush in use at the time; the fill of a ticked box
            // left in place would cover their background.
            painter.setBrush(Qt::NoBrush);
        }
    }
    // Draws a box still open because the document ends in code.
    flushCode();
}

void RichTextEditor::paintEvent(QPaintEvent* event)
{
    {
        // Limited to its own scope: this painter must be finished before QTextEdit opens another
        // on the same viewport. Painting first also puts the decorations under the text.
        QPainter painter(viewport());
        paintLineDecorations(painter);
    }
    QTextEdit::paintEvent(event);
}

// Offers the selection in two forms: a Delta, which keeps attributes and embeds when pasted back
// into such an editor, and plain text without embeds for other programs.
QMimeData* RichTextEditor::createMimeDataFromSelection() const
{
    const TextSelection s = controller_->selection();
    const Delta slice = controller_->bridge().read(s.start(), s.end());
    auto* mime = new QMimeData;
    mime->setData(deltaMimeType, slice.toJsonText());
    mime->setText(slice.plainText(Delta::EmbedText::Omit));
    return mime;
}

bool RichTextEditor::canInsertFromMimeData(const QMimeData* source) const
{
    // Addresses count only while a handler for them is set; data with text is accepted in any
    // case.
    return source->hasFormat(deltaMimeType) || source->hasText() || (onUrls_ && source->hasUrls());
}

void RichTextEditor::insertFromMimeData(const QMimeData* source)
{
    // The clipboard may have no data to give, in which case the source is null.
    if (!source || controller_->isReadOnly())
        return;
    // The handler for addresses is asked first, unless the data carries a Delta, which holds more
    // of the content. If it returns false, the paste goes on as usual.
    if (onUrls_ && source->hasUrls() && !source->hasFormat(deltaMimeType) && onUrls_(source->urls()))
        return;
    const TextSelection s = controller_->selection();
    pasteAt(s.start(), s.end(), source);
}

void RichTextEditor::pasteAt(qsizetype from, qsizetype to, const QMimeData* source)
{
    if (const std::optional<Delta> pasted = deltaFrom(source)) {
        Delta change;
        change.retain(from).del(to - from);
        for (const DeltaOp& op : pasted->ops())
            change.push(op);
        // Pasted operations bring their own attributes, so they are composed as they are, and the
        // caret goes behind them: pasting a length of 4 at 7 puts it at 11.
        controller_->compose(change, TextSelection::caret(from + pasted->length()));
    } else if (source->hasText()) {
        controller_->replaceText(from, to - from, plainFrom(source)); // never HTML
    }
    syncCursorFromController();
    ensureCursorVisible();
}

void RichTextEditor::dropEvent(QDropEvent* event)
{
    if (controller_->isReadOnly() || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    if (onUrls_ && event->mimeData()->hasUrls() && event->source() != this) {
        // Files go in at the selection, as a paste of them would.
        insertFromMimeData(event->mimeData());
        event->acceptProposedAction();
        return;
    }
    const qsizetype at = positionAt(event->position().toPoint());
    const TextSelection s = controller_->selection();
    // A move is a drag of this view's own selection. Anything else, a copy drag from here
    // included, is pasted at the drop point and removes nothing.
    const bool move = event->source() == this && event->dropAction() == Qt::MoveAction && !s.isCollapsed();
    // Dropping the selection onto itself or at either of its edges would change nothing, so no
    // undo step is made.
    if (move && at >= s.start() && at <= s.end()) {
        event->ignore();
        return;
    }
    if (move) {
        // One step: the text leaves its place and arrives at the drop.
        const Delta moved = controller_->bridge().read(s.start(), s.end());
        const qsizetype length = s.end() - s.start();
        Delta change;
        if (at > s.end()) {
            // The text before the drop shrinks by what was taken out. Moving "bc" in "abcdef" to 5
            // keeps 1, deletes 2, keeps 2 and inserts, giving "adebcf" with the caret at 5, behind
            // the moved text.
            change.retain(s.start()).del(length).retain(at - s.end());
            for (const DeltaOp& op : moved.ops())
                change.push(op);
            controller_->compose(change, TextSelection::caret(at));
        } else {
            change.retain(at);
            for (const DeltaOp& op : moved.ops())
                change.push(op);
            // Going backwards, the insertion comes first. Moving "de" from 3 to 0 inserts it,
            // keeps 3 and deletes 2, giving "deabcf"; the caret goes to 0 + 2.
            change.retain(s.start() - at).del(length);
            controller_->compose(change, TextSelection::caret(at + length));
        }
        syncCursorFromController();
    } else {
        pasteAt(at, at, event->mimeData());
    }
    event->acceptProposedAction();
}

} // namespace vantorel::rich_text
