/*
 * Applies edits to a Delta document held in a QTextDocument and keeps a Delta copy of the content,
 * the selection and the undo selections in step with it. The text, embed and format calls build a
 * change and pass it to run, which applies it through the bridge in one edit block. When that
 * block closes, the document reports the change and followChange reads the touched lines back into
 * content_; loading_ mutes this while content is loaded or only restyled. run then settles the
 * selection, records the step and calls the listener; undo and redo search the recorded steps for
 * the selection to restore.
 */
#include "common/rich_text/rich_text_controller.h"

#include "common/rich_text/rich_text_style.h"
#include "core/delta/delta_attributes.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

namespace vantorel::rich_text {

namespace {

OrderedJson single(const QString& key, const OrderedJson& value)
{
    return OrderedJson(OrderedJson::Object{{key, value}});
}

// Members of `a` whose value every later set repeats (order of `a`).
OrderedJson shared(const OrderedJson& a, const OrderedJson& b)
{
    OrderedJson::Object out;
    for (const auto& m : a.members())
        if (const OrderedJson* v = b.find(m.key); v && *v == m.value)
            out.push_back(m);
    // Nothing in common gives a null value, not an empty object; its members() are empty, so
    // further sets folded into it stay empty too.
    return out.empty() ? OrderedJson() : OrderedJson(std::move(out));
}

} // namespace

RichTextController::RichTextController(QObject* parent)
    : QObject(parent), document_(new QTextDocument(this)), bridge_(document_)
{
    QFont font = document_->defaultFont();
    font.setPixelSize(style::bodyPixelSize);
    document_->setDefaultFont(font);
    document_->setDocumentMargin(0);
    // The document reports its changes only once it has a layout; with no
    // page size that layout lays out nothing until a view gives it a width.
    document_->setPageSize(QSizeF(0, 0));
    document_->documentLayout();
    // Connected after the layout exists and before the first setDelta, whose own changes
    // followChange skips because loading_ is set.
    connect(document_, &QTextDocument::contentsChange, this, &RichTextController::followChange);
    setDelta(Delta());
}

RichTextController::~RichTextController() = default;

// Tells the attributes kept on a line's "\n" from those kept on its characters. formatChange uses
// it to choose which positions to mark, formatSelection to choose between formatting now and
// keeping a style for the next typed text.
bool RichTextController::isLineAttribute(const QString& key)
{
    static const QStringList keys{QStringLiteral("header"),     QStringLiteral("list"),  QStringLiteral("blockquote"),
                                  QStringLiteral("code-block"), QStringLiteral("align"), QStringLiteral("indent"),
                                  QStringLiteral("direction")};
    return keys.contains(key);
}

OrderedJson RichTextController::lineFormat(const QString& key, const OrderedJson& value)
{
    OrderedJson attrs = single(key, value);
    // Null and false both count as taking the attribute away, so they leave the other block kind
    // alone. Setting blockquote to true gives {"blockquote": true, "code-block": null}, and the
    // null removes a code block in the same change.
    const bool set = !value.isNull() && !(value.isBool() && !value.toBool());
    if (set && key == QLatin1String("blockquote"))
        attrs.insert(QStringLiteral("code-block"), OrderedJson());
    else if (set && key == QLatin1String("code-block"))
        attrs.insert(QStringLiteral("blockquote"), OrderedJson());
    return attrs;
}

void RichTextController::setDelta(const Delta& content)
{
    emit contentAboutToBeReplaced();
    // Switching the history off also empties it, so no undo can lead back into the content being
    // replaced.
    document_->setUndoRedoEnabled(false);
    QTextCursor cursor(document_);
    cursor.beginEditBlock();
    // Stays set until the edit block has closed, since that is when the document sends its change
    // report; load's result is taken as the content instead.
    loading_ = true;
    content_ = bridge_.load(content);
    cursor.endEditBlock();
    loading_ = false;
    contentLength_ = content_.length();
    document_->setUndoRedoEnabled(true); // a fresh history
    emit contentReplaced();
    steps_.clear();
    // Cleared here as well, because setSelectionQuietly drops the pending style only when the
    // selection moves, and the caret may be at 0 already.
    pending_ = {};
    setSelectionQuietly(TextSelection::caret(0));
    // Sent even when the caret was at 0 before: the same numbers now refer to new content, and a
    // view that swapped documents has to line up its cursor.
    emit selectionChanged();
}

void RichTextController::setSelectionQuietly(TextSelection selection)
{
    // The last caret position is the one before the final "\n": "hello\n" has length 6, so a caret
    // goes no further than 5. The length has to be at least 1, or the clamp's bounds would cross.
    const qsizetype last = length() - 1;
    selection.base = std::clamp<qsizetype>(selection.base, 0, last);
    selection.extent = std::clamp<qsizetype>(selection.extent, 0, last);
    // A pending style belongs to one caret position, so moving away drops it.
    if (!(selection == selection_))
        pending_ = {};
    selection_ = selection;
}

void RichTextController::updateSelection(TextSelection selection)
{
    // Compared after clamping, so a request that ends up at the present selection sends no signal.
    // That also ends the exchange between a view and the controller when each follows the other.
    const TextSelection before = selection_;
    setSelectionQuietly(selection);
    if (!(before == selection_))
        emit selectionChanged();
}

OrderedJson RichTextController::typedAttributes(qsizetype index) const
{
    // The text before, or at a line's start the text after; never an embed's.
    OrderedJson attrs;
    const QTextBlock block = document_->findBlock(int(index));
    // In a line starting at 10, index 12 takes its style from position 11, while index 10 reads
    // position 10 itself, so that nothing comes over from the line before.
    qsizetype from = index > block.position() ? index - 1 : index;
    // The bound leaves out the line's "\n", so an empty line gives no inline attributes.
    if (from < block.position() + block.length() - 1 && !bridge_.embedAt(from))
        attrs = bridge_.attributesAt(from);
    // Without these two removals, text typed right after a link or a placeholder would become part
    // of it.
    attrs.remove(u"link");
    attrs.remove(u"placeholder");
    // The pending style counts only for an insertion exactly at the caret. It is laid over the
    // neighbour's attributes, and a null in it takes one of them away.
    if (!pending_.isEmpty() && selection_.isCollapsed() && selection_.extent == index)
        attrs = delta::composeAttributes(attrs, pending_, false);
    return attrs;
}

void RichTextController::replaceText(qsizetype index, qsizetype length, const QString& text,
                                     std::optional<TextSelection> selection)
{
    // Both sets are read before the change is built, while the text at index is still the old one.
    const OrderedJson attrs = typedAttributes(index);
    const OrderedJson line = bridge_.lineAttributesAt(index);
    Delta change;
    change.retain(index).del(length);
    qsizetype from = 0;
    // "ab\ncd" becomes three inserts: "ab" with the inline attributes, "\n" with the line's, "cd"
    // with the inline ones. Line attributes thus never land on characters, nor inline ones on a
    // "\n".
    for (;;) {
        const qsizetype newline = text.indexOf(QLatin1Char('\n'), from);
        change.insert(text.mid(from, (newline < 0 ? text.size() : newline) - from), attrs);
        if (newline < 0)
            break;
        change.insert(QStringLiteral("\n"), line);
        from = newline + 1;
    }
    run(change, selection.value_or(TextSelection::caret(index + text.size())), false);
}

void RichTextController::replaceEmbed(qsizetype index, qsizetype length, const OrderedJson& embed,
                                      std::optional<TextSelection> selection)
{
    Delta change;
    change.retain(index).del(length).insert(embed);
    // An embed takes up one position whatever its value holds, so the caret lands at index + 1.
    run(change, selection.value_or(TextSelection::caret(index + 1)), false);
}

void RichTextController::insertEmbed(qsizetype index, const QString& type, const OrderedJson& value)
{
    replaceEmbed(index, 0, single(type, value));
}

// Builds the change without applying it, so the plain and the silent format calls share it. A
// range with nothing to mark yields no operations.
Delta RichTextController::formatChange(qsizetype index, qsizetype length, const QString& key,
                                       const OrderedJson& value) const
{
    const bool line = isLineAttribute(key);
    const OrderedJson attrs = line ? lineFormat(key, value) : single(key, value);
    // A negative length counts as 0 and a range past the end stops at the document's length.
    const qsizetype end = std::min(index + std::max<qsizetype>(length, 0), this->length());
    Delta change;
    qsizetype at = 0;
    // Turns absolute positions into the relative retains of a Delta, so calls must come in rising
    // order. Marking the "\n"s at 5 and 11 gives retain 5, retain 1 with attributes, retain 5,
    // retain 1 with attributes.
    auto mark = [&](qsizetype from, qsizetype count) {
        change.retain(from - at).retain(count, attrs);
        at = from + count;
    };
    QTextBlock b = document_->findBlock(int(index));
    // The line of the last position inside the range: with lines starting at 0 and 6, the range 0
    // to 6 touches just the first. With length 0 it is the line holding index.
    const QTextBlock lastLine = document_->findBlock(int(length > 0 ? end - 1 : index));
    if (line) {
        for (; b.isValid() && b.blockNumber() <= lastLine.blockNumber(); b = b.next())
            mark(b.position() + b.length() - 1, 1);
    } else {
        for (; b.isValid() && b.position() < end; b = b.next()) {
            const qsizetype from = std::max<qsizetype>(index, b.position());
            const qsizetype to = std::min<qsizetype>(end, b.position() + b.length() - 1);
            if (to > from)
                mark(from, to - from);
        }
    }
    return change;
}

void RichTextController::formatText(qsizetype index, qsizetype length, const QString& key, const OrderedJson& value)
{
    run(formatChange(index, length, key, value), std::nullopt, false);
}

void RichTextController::formatTextSilently(qsizetype index, qsizetype length, const QString& key,
                                            const OrderedJson& value)
{
    run(formatChange(index, length, key, value), std::nullopt, true);
}

void RichTextController::formatSelection(const QString& key, const OrderedJson& value)
{
    if (selection_.isCollapsed() && !isLineAttribute(key)) {
        pending_.insert(key, value); // null: what is typed next goes without it
        emit selectionChanged();
        return;
    }
    // The edit can move the selection, through a view's cursor or the listener, and that would
    // drop the pending style. Put back, a bold chosen at a caret survives making its line a list
    // item.
    const OrderedJson keep = pending_;
    formatText(selection_.start(), selection_.end() - selection_.start(), key, value);
    pending_ = keep;
}

void RichTextController::toggleSelectionFormat(const QString& key)
{
    // A partly bold selection doesn't share the key, so it reads as off and the first toggle makes
    // all of it bold; the second removes it. At a caret the pending style is included, so two
    // toggles cancel out.
    const bool on = selectionStyle().value(key).toBool();
    formatSelection(key, on ? OrderedJson() : OrderedJson(true));
}

void RichTextController::compose(const Delta& change, std::optional<TextSelection> selection)
{
    run(change, selection, false);
}

void RichTextController::composeSilently(const Delta& change)
{
    run(change, std::nullopt, true);
}

// The one path for Delta changes after loading. The order matters: the layout is finished before
// the edit, the selection is set once the new length is known, the step is recorded with that
// selection, and the listener runs last, when all state agrees.
void RichTextController::run(const Delta& change, std::optional<TextSelection> selection, bool silent)
{
    if (change.isEmpty())
        return;
    finishLayout();
    // Taken before the edit, as a view's cursor rides along with the text and can change
    // selection_ while the edit is applied.
    const TextSelection before = selection_;
    const int commandsBefore = document_->availableUndoSteps();
    QTextCursor cursor(document_);
    // Joining makes the change part of the step before it, so one undo takes back both the edit
    // and the styling that followed.
    if (silent)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    bridge_.apply(change);
    cursor.endEditBlock();
    if (selection)
        updateSelection(*selection);
    else
        setSelectionQuietly(selection_); // clamp to the new length
    recordStep(commandsBefore, before, silent);
    if (!silent)
        notifyChanged();
}

void RichTextController::finishLayout()
{
    // A document just shown is laid out from the top on later turns of the
    // event loop. An edit while that goes on would leave the lines between
    // the edit and the layout's front without a layout, never drawn: the
    // rest is laid out first (once; the front is usually past by then).
    const QTextBlock last = document_->lastBlock();
    // A page width of 0 means no view has given the text a width yet, so there is nothing to
    // finish. Otherwise, asking for the last block's rectangle makes the layout run down to it.
    if (document_->pageSize().width() > 0 && last.layout() && last.layout()->lineCount() == 0)
        document_->documentLayout()->blockBoundingRect(last);
}

void RichTextController::recordStep(int commandsBefore, TextSelection before, bool joined)
{
    // The document counts its history in commands, several to a step.
    const int commandsAfter = document_->availableUndoSteps();
    // An edit that left the history no longer than before gets no entry.
    if (commandsAfter <= commandsBefore)
        return;
    if (joined) {
        // The last entry is stretched only if it ends where this change began: after a step from 0
        // to 3, a joined change up to 5 makes it 0 to 5, so undo still finds its start.
        if (!steps_.empty() && steps_.back().commandsAfter == commandsBefore) {
            steps_.back().commandsAfter = commandsAfter;
            steps_.back().after = selection_;
        }
        return;
    }
    // Steps undone before this one are gone from the document's history too.
    while (!steps_.empty() && steps_.back().commandsAfter > commandsBefore)
        steps_.pop_back();
    // With steps 0 to 2 and 2 to 5, undoing once and then editing up to 4 drops the second entry
    // above and adds 2 to 4 here.
    steps_.push_back({commandsBefore, commandsAfter, before, selection_});
}

void RichTextController::followChange(int position, int removed, int added)
{
    if (loading_)
        return;
    // Whole lines, so that a line's "\n" attributes go with it however the
    // document counted the change.
    const QTextBlock first = document_->findBlock(position);
    const QTextBlock last = document_->findBlock(std::max(position, position + added - 1));
    const qsizetype from = first.position();
    const qsizetype to = last.isValid() ? last.position() + last.length() : bridge_.length();
    // The end of the touched lines in the old content. Typing 2 characters into "hello\n" gives
    // from 0 and to 8, so oldTo is 8 - 2 + 0 = 6. The check below then expects 6 - 6 + 8 = 8, the
    // new length.
    const qsizetype oldTo = to - added + removed;
    const qsizetype length = bridge_.length();
    if (!first.isValid() || oldTo > contentLength_ || contentLength_ - (oldTo - from) + (to - from) != length) {
        reread(); // a report that does not add up
        return;
    }
    content_.splice(from, oldTo - from, bridge_.read(from, to));
    contentLength_ = length;
}

void RichTextController::reread()
{
    // The document's account of an undone or redone step can leave out
    // block formats it put back: the whole of it is read instead.
    content_ = bridge_.read();
    contentLength_ = content_.length();
}

void RichTextController::notifyChanged()
{
    if (!listener_)
        return;
    if (notifying_) {
        // Changes made inside the listener set a flag instead of nesting the call, so several of
        // them lead to one further round. A listener has to stop changing the content at some
        // point, or the loop goes on.
        notifyAgain_ = true;
        return;
    }
    notifying_ = true;
    do {
        notifyAgain_ = false;
        listener_();
    } while (notifyAgain_);
    notifying_ = false;
}

OrderedJson RichTextController::rangeStyle(qsizetype index, qsizetype length) const
{
    if (length <= 0) {
        OrderedJson style = typedAttributes(index);
        // typedAttributes leaves links out, as typing doesn't extend them, but a caret right
        // behind a link on the same line should still report it.
        if (const OrderedJson before = index > 0 ? bridge_.attributesAt(index - 1) : OrderedJson();
            before.contains(u"link") && document_->findBlock(int(index - 1)) == document_->findBlock(int(index)))
            style.insert(QStringLiteral("link"), before.value(u"link"));
        for (const auto& m : bridge_.lineAttributesAt(index).members())
            style.insert(m.key, m.value);
        return style;
    }
    // Empty optionals mean nothing was read yet, which differs from nothing being shared. The
    // first set is taken whole and later ones cut it down: bold and italic, then bold alone,
    // leaves bold.
    std::optional<OrderedJson> inlineShared;
    std::optional<OrderedJson> lineShared;
    const qsizetype end = std::min(index + length, this->length());
    for (QTextBlock b = document_->findBlock(int(index)); b.isValid() && b.position() < end; b = b.next()) {
        const OrderedJson line = bridge_.lineAttributes(b);
        lineShared = lineShared ? shared(*lineShared, line) : line;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Fragments wholly outside the range are skipped; one that overlaps it in part counts.
            if (f.position() + f.length() <= index || f.position() >= end)
                continue;
            const OrderedJson attrs = bridge_.attributesOf(f.charFormat());
            inlineShared = inlineShared ? shared(*inlineShared, attrs) : attrs;
        }
    }
    OrderedJson style = inlineShared.value_or(OrderedJson());
    for (const auto& m : lineShared.value_or(OrderedJson()).members())
        style.insert(m.key, m.value);
    return style;
}

OrderedJson RichTextController::selectionStyle() const
{
    return rangeStyle(selection_.start(), selection_.end() - selection_.start());
}

std::optional<QString> RichTextController::firstSegment(qsizetype position) const
{
    const QTextBlock b = document_->findBlock(int(position));
    auto it = b.begin();
    // An empty line gives an empty string; no value at all is kept for a line that begins with an
    // embed.
    if (it.atEnd())
        return QString();
    const QTextCharFormat first = it.fragment().charFormat();
    if (first.objectType() == DeltaTextDocument::EmbedObjectType)
        return std::nullopt;
    // Fragments are joined while their attribute id stays the same, so a split over some other
    // format property doesn't end the segment.
    const int id = first.intProperty(DeltaTextDocument::AttributesProperty);
    QString segment;
    for (; !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        if (f.objectType() == DeltaTextDocument::EmbedObjectType
            || f.intProperty(DeltaTextDocument::AttributesProperty) != id)
            break;
        segment += it.fragment().text();
    }
    return segment;
}

qsizetype RichTextController::lineStart(qsizetype position) const
{
    return document_->findBlock(int(position)).position();
}

void RichTextController::restyle(const std::function<void()>& work)
{
    // The earlier value is put back rather than false, so that a call made during a load doesn't
    // end the muting early.
    const bool wasLoading = loading_;
    loading_ = true;
    work();
    loading_ = wasLoading;
}

void RichTextController::setPageMargins(const QMarginsF& margins)
{
    QTextFrame* root = document_->rootFrame();
    QTextFrameFormat f = root->frameFormat();
    // Equal margins return before the frame is touched and so cause no new layout.
    if (f.leftMargin() == margins.left() && f.topMargin() == margins.top() && f.rightMargin() == margins.right()
        && f.bottomMargin() == margins.bottom())
        return;
    f.setLeftMargin(margins.left());
    f.setTopMargin(margins.top());
    f.setRightMargin(margins.right());
    f.setBottomMargin(margins.bottom());
    const bool undo = document_->isUndoRedoEnabled();
    document_->setUndoRedoEnabled(false);
    loading_ = true; // the document reports it as a change of every position
    root->setFrameFormat(f);
    loading_ = false;
    document_->setUndoRedoEnabled(undo);
}

// Keeps the state and tells the views about it. The editing calls of this class don't check it, so
// a caller that takes user input has to.
void RichTextController::setReadOnly(bool readOnly)
{
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    emit readOnlyChanged(readOnly);
}

bool RichTextController::canUndo() const
{
    return document_->isUndoAvailable();
}

bool RichTextController::canRedo() const
{
    return document_->isRedoAvailable();
}

void RichTextController::undo()
{
    if (!canUndo())
        return;
    QTextCursor cursor(document_);
    document_->undo(&cursor);
    reread();
    TextSelection selection = TextSelection::caret(cursor.position());
    // The history length after the undo identifies the step: undoing one recorded from 3 to 5
    // leaves 3, which matches its commandsBefore. The entry stays in steps_ for redo; with no
    // match the caret goes where the document put its cursor.
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
        if (it->commandsBefore == document_->availableUndoSteps()) {
            selection = it->before;
            break;
        }
    updateSelection(selection);
    notifyChanged();
}

void RichTextController::redo()
{
    if (!canRedo())
        return;
    QTextCursor cursor(document_);
    document_->redo(&cursor);
    reread();
    TextSelection selection = TextSelection::caret(cursor.position());
    // The mirror of undo: redoing a step recorded from 3 to 5 brings the length back to 5, which
    // matches its commandsAfter.
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
        if (it->commandsAfter == document_->availableUndoSteps()) {
            selection = it->after;
            break;
        }
    updateSelection(selection);
    notifyChanged();
}

} // namespace vantorel::rich_text
