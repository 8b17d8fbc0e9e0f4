/*
 * Writes Delta content into a QTextDocument and reads it back without loss of attributes. Each
 * distinct attribute set or embed is interned to a small integer id, and the formats placed in the
 * document carry that id beside the visible look. load() builds everything in one pass, while
 * apply() edits in place through format(), remove() and insertText(). Both finish with
 * syncLists(), which regroups list lines over the block range recorded in touchedFirst_ and
 * touchedLast_. Reading goes from format index to ids through the cache in idsOf(), then from id
 * to stored value through valueOf().
 */
#include "common/rich_text/delta_text_document.h"

#include "common/rich_text/rich_text_style.h"
#include "common/theme/palette.h"
#include "core/delta/delta_attributes.h"
#include "core/delta/text_colors.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <algorithm>

namespace vantorel::rich_text {

namespace {

constexpr QChar kStandIn = QChar(0x200B); // zero width: the remembered character is not drawn
constexpr QChar kObject = QChar::ObjectReplacementCharacter;

// An attribute that yields no colour gives an invalid QColor, which charFormatOf() tests for
// before it sets a foreground or background.
QColor colorOf(const OrderedJson& value)
{
    const auto argb = text_colors::colorFromAttributeValue(value);
    if (!argb)
        return {};
    return QColor::fromRgba(*argb);
}

// Lists of one kind and depth share a QTextList; both check kinds share one.
QString listKey(const OrderedJson& line)
{
    // For example, "checked" and "unchecked" at indent 1 both give "check:1", so ticking an item
    // does not move it to another list, while "ordered" at indent 1 gives "ordered:1". An empty
    // key means the line is in no list.
    const QString kind = line.value(u"list").toString();
    if (kind.isEmpty())
        return {};
    const QString group = kind == QLatin1String("checked") || kind == QLatin1String("unchecked")
                              ? QStringLiteral("check")
                              : kind;
    return group + QLatin1Char(':') + QString::number(line.value(u"indent").toInteger());
}

QTextListFormat listFormatFor(const OrderedJson& line)
{
    QTextListFormat f;
    const QString kind = line.value(u"list").toString();
    // Check items get no marker: the editor draws their boxes.
    const bool check = kind == QLatin1String("checked") || kind == QLatin1String("unchecked");
    f.setStyle(check ? QTextListFormat::ListStyleUndefined
                     : kind == QLatin1String("ordered") ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
    // List indents start at 1 here: a line indent of 0 gives 1, 2 gives 3, and a negative one is
    // held at 1.
    f.setIndent(1 + int(std::max<qint64>(0, line.value(u"indent").toInteger())));
    return f;
}

// Grows the table to reach `id` and calls `make` only for an empty slot. The returned reference
// lasts until a later call with a larger id resizes the same table.
template <typename Format, typename Make>
const Format& madeOnce(std::vector<std::optional<Format>>& made, int id, Make make)
{
    if (std::size_t(id) >= made.size())
        made.resize(std::size_t(id) + 1);
    if (!made[std::size_t(id)])
        made[std::size_t(id)] = make();
    return *made[std::size_t(id)];
}

} // namespace

// "\n" is not in this set because load() and insertText() split at it before they call
// insertRun(), and turn it into a block themselves.
bool needsStandIn(QChar c)
{
    // QTextCursor::insertText turns these into block breaks or frame marks.
    return c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Only the pointer is kept, so the document has to outlive this object.
DeltaTextDocument::DeltaTextDocument(QTextDocument* document) : document_(document) {}

// The JSON text is the lookup key, so equal text always gives the same id. Null and the empty
// object both become id 0, which has no entry in ids_. Storing a new value may reallocate values_
// and so end the life of references that valueOf() gave out earlier.
int DeltaTextDocument::intern(const OrderedJson& value)
{
    if (value.isNull() || (value.isObject() && value.isEmpty()))
        return 0;
    const QByteArray key = value.toJsonText();
    const auto it = ids_.constFind(key);
    if (it != ids_.constEnd())
        return *it;
    // values_ starts with the one entry for id 0, so the first stored value gets id 1.
    const int id = int(values_.size());
    values_.push_back(value);
    ids_.insert(key, id);
    return id;
}

// An id outside the table falls back to entry 0. As intProperty() returns 0 for a property that is
// not set, a format without ids reads as having no attributes.
const OrderedJson& DeltaTextDocument::valueOf(int id) const
{
    return id > 0 && std::size_t(id) < values_.size() ? values_[std::size_t(id)] : values_[0];
}

OrderedJson DeltaTextDocument::attributesOf(const QTextFormat& format, int property) const
{
    return valueOf(format.intProperty(property));
}

QTextCharFormat DeltaTextDocument::charFormat(const OrderedJson& attributes)
{
    return charFormatOf(intern(attributes));
}

// Works from an id alone and interns nothing, so load() can call it while it holds other ids. The
// order of the steps decides conflicts: a later foreground replaces an earlier one, so strike wins
// over color, and link wins over both.
QTextCharFormat DeltaTextDocument::charFormatOf(int id) const
{
    const OrderedJson& attributes = valueOf(id);
    QTextCharFormat f;
    if (id)
        f.setProperty(AttributesProperty, id);
    if (attributes.value(u"bold").toBool()) {
        f.setFontWeight(QFont::Bold);
        f.setProperty(QTextFormat::FontPixelSize, style::boldPixelSize);
    }
    if (attributes.value(u"italic").toBool())
        f.setFontItalic(true);
    if (attributes.value(u"underline").toBool())
        f.setFontUnderline(true);
    if (const QColor c = colorOf(attributes.value(u"color")); c.isValid())
        f.setForeground(c);
    if (const QColor c = colorOf(attributes.value(u"background")); c.isValid())
        f.setBackground(c);
    if (attributes.value(u"strike").toBool()) {
        f.setFontStrikeOut(true);
        f.setForeground(common::palette::editorStruckText);
    }
    if (attributes.contains(u"link")) {
        f.setForeground(common::palette::editorLink);
        // A link is underlined even when its attributes have no underline.
        f.setFontUnderline(true);
        f.setUnderlineColor(common::palette::editorLink);
    }
    return f;
}

QTextCharFormat DeltaTextDocument::embedFormat(const OrderedJson& embed, const OrderedJson& attributes)
{
    // In turn: `embed` may be one of the stored values, which interning moves.
    const int embedId = intern(embed);
    return embedFormatOf(embedId, intern(attributes));
}

QTextCharFormat DeltaTextDocument::embedFormatOf(int embedId, int attributesId) const
{
    QTextCharFormat f;
    f.setObjectType(EmbedObjectType);
    f.setVerticalAlignment(QTextCharFormat::AlignMiddle); // centred on the text line
    // The embed id is written even when it is 0. It is the object type, not this property, that
    // tells an embed from text.
    f.setProperty(EmbedProperty, embedId);
    if (attributesId)
        f.setProperty(AttributesProperty, attributesId);
    return f;
}

QTextBlockFormat DeltaTextDocument::blockFormat(const OrderedJson& attributes)
{
    return blockFormatOf(intern(attributes));
}

// The first matching branch sets the basic spacing, with a header of 1 to 5 taking precedence over
// a code block. Quote, indent and alignment are then laid over it. The result holds no list
// membership, so setting it on a block takes the block out of its QTextList until syncLists() puts
// it back.
QTextBlockFormat DeltaTextDocument::blockFormatOf(int id) const
{
    const OrderedJson& attributes = valueOf(id);
    QTextBlockFormat f;
    if (id)
        f.setProperty(LineAttributesProperty, id);
    const qint64 header = attributes.value(u"header").toInteger();
    const qint64 indent = std::max<qint64>(0, attributes.value(u"indent").toInteger());
    const QString list = attributes.value(u"list").toString();
    // The check keeps the index inside the table: header 1 reads entry 0 and header 5 entry 4. Any
    // other number is laid out as a code block or a paragraph, while its attributes are still kept
    // by id.
    if (header >= 1 && header <= 5) {
        const style::Heading& h = style::headings[header - 1];
        f.setTopMargin(h.spacing);
        f.setBottomMargin(h.spacing);
    } else if (attributes.value(u"code-block").toBool()) {
        f.setLeftMargin(style::codeInset);
        f.setRightMargin(style::codeInset);
        f.setLineHeight(style::lineHeightPercent, QTextBlockFormat::ProportionalHeight);
    } else {
        f.setTopMargin(style::paragraphTopMargin);
        f.setLeftMargin(style::paragraphLeftInset);
        f.setLineHeight(style::lineHeightPercent, QTextBlockFormat::ProportionalHeight);
    }
    // This replaces the left margin from the branch above instead of adding to it.
    if (attributes.value(u"blockquote").toBool())
        f.setLeftMargin(style::quoteLeftInset);
    // Only lines outside a list are indented by margin, since list lines get their depth from
    // listFormatFor(). A quote at indent 2 ends with quoteLeftInset plus twice indentStep.
    if (list.isEmpty() && indent > 0)
        f.setLeftMargin(f.leftMargin() + qreal(indent * style::indentStep));
    const QString align = attributes.value(u"align").toString();
    if (align == QLatin1String("center"))
        f.setAlignment(Qt::AlignHCenter);
    else if (align == QLatin1String("right"))
        f.setAlignment(Qt::AlignRight);
    else if (align == QLatin1String("justify"))
        f.setAlignment(Qt::AlignJustify);
    return f;
}

// Widens the range to hold this block; -1 means nothing is touched yet. Touching 5 and then 3
// leaves the range 3 to 5.
void DeltaTextDocument::touch(int blockNumber)
{
    touchedFirst_ = touchedFirst_ < 0 ? blockNumber : std::min(touchedFirst_, blockNumber);
    touchedLast_ = std::max(touchedLast_, blockNumber);
}

Delta DeltaTextDocument::load(const Delta& content)
{
    // The root frame's format is saved here because clear() resets it, and is put back before any
    // text goes in.
    const QTextFrameFormat root = document_->rootFrame()->frameFormat();
    document_->clear();
    // Format indexes start afresh after clear(), so cached entries would describe the wrong
    // formats. The interned values do not depend on the document and stay.
    formatIds_.clear();
    document_->rootFrame()->setFrameFormat(root);
    // One pass over the operations: runs go in as they come, and a block is
    // opened only when something follows the "\n" before it, with the format
    // of the "\n" that ends it (looked up ahead), so that the final "\n"
    // needs no block of its own. What read() would give back is built beside it.
    const std::vector<DeltaOp>& ops = content.ops();
    QTextCursor cursor(document_);
    Delta read;
    // Formats by attributes id, each made once for this load.
    std::vector<std::optional<QTextCharFormat>> formats;
    std::vector<std::optional<QTextBlockFormat>> blockFormats;
    auto formatOf = [&](int id) -> const QTextCharFormat& {
        return madeOnce(formats, id, [&] { return charFormatOf(id); });
    };
    auto blockFormatFor = [&](int id) -> const QTextBlockFormat& {
        return madeOnce(blockFormats, id, [&] { return blockFormatOf(id); });
    };
    // The attributes of the first "\n" at or after `from` in operation `i`:
    // those of the line that starts there (none for a last line without one).
    std::size_t scanned = 0;
    // `scanned` is shared between calls and only moves forward. The operations it has passed hold
    // no "\n" that a later line could need, so the look-ahead stays linear even when many
    // operations make up one line.
    auto lineFrom = [&](std::size_t i, qsizetype from) -> int {
        if (i < ops.size() && ops[i].isTextInsert() && ops[i].text.indexOf(QLatin1Char('\n'), from) >= 0)
            return intern(ops[i].attributes);
        for (scanned = std::max(scanned, i + 1); scanned < ops.size(); ++scanned)
            if (ops[scanned].isTextInsert() && ops[scanned].text.contains(QLatin1Char('\n')))
                return intern(ops[scanned].attributes);
        return 0;
    };
    // An empty document already has one block, so the first line only needs its format set.
    cursor.setBlockFormat(blockFormatFor(lineFrom(0, 0)));
    bool lineEnded = false;
    // Opens the block that the previous "\n" put off. For "a\nb\n" it does nothing before "a" and
    // inserts one block before "b". The last "\n" sets lineEnded with nothing after it, which
    // leaves two blocks and a length of 4.
    auto openLine = [&](std::size_t i, qsizetype from) {
        if (lineEnded)
            cursor.insertBlock(blockFormatFor(lineFrom(i, from)), QTextCharFormat());
        lineEnded = false;
    };
    const QString newline = QStringLiteral("\n");
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const DeltaOp& op = ops[i];
        if (op.isEmbed()) {
            // Ids are held here, not references, because openLine() may intern a line's attributes
            // and move the stored values.
            const int embed = intern(*op.embed);
            const int attributes = intern(op.attributes);
            openLine(i, 0);
            cursor.insertText(QString(kObject), embedFormatOf(embed, attributes));
            read.push(DeltaOp::insertEmbed(valueOf(embed), valueOf(attributes)));
        } else if (op.isTextInsert() && !op.text.isEmpty()) {
            const int id = intern(op.attributes);
            // This reference stays good through the loop below: openLine() fills only the table of
            // block formats, and `formats` is not used again until the next operation.
            const QTextCharFormat& plain = formatOf(id);
            for (qsizetype from = 0;;) {
                const qsizetype at = op.text.indexOf(QLatin1Char('\n'), from);
                const qsizetype stop = at < 0 ? op.text.size() : at;
                openLine(i, from);
                if (stop > from)
                    insertRun(cursor, QStringView(op.text).mid(from, stop - from), plain);
                if (at < 0)
                    break;
                lineEnded = true;
                from = at + 1;
                if (from == op.text.size())
                    break;
            }
            read.push(DeltaOp::insertText(op.text, valueOf(id)));
        }
    }
    // This also covers empty content, where the document is one empty block and the result a
    // single "\n".
    if (!lineEnded)
        read.push(DeltaOp::insertText(newline)); // the final "\n", added
    // Every block is new, so the whole document is checked for lists.
    touchedFirst_ = 0;
    touchedLast_ = document_->blockCount() - 1;
    syncLists(touchedFirst_, touchedLast_);
    return read;
}

void DeltaTextDocument::insertRun(QTextCursor& cursor, QStringView text, const QTextCharFormat& plain)
{
    // Characters that would become block breaks go in as remembered stand-ins.
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!needsStandIn(c))
            continue;
        if (i > runStart)
            cursor.insertText(text.mid(runStart, i - runStart).toString(), plain);
        QTextCharFormat f = plain;
        f.setProperty(LiteralProperty, int(c.unicode()));
        cursor.insertText(QString(kStandIn), f);
        runStart = i + 1;
    }
    if (text.size() > runStart)
        cursor.insertText(text.mid(runStart).toString(), plain);
}

// Each "\n" splits the current block, and the cursor goes on at the start of the second half. The
// text after the last "\n" joins whatever already followed the cursor.
void DeltaTextDocument::insertText(QTextCursor& cursor, const QString& text, const OrderedJson& attributes)
{
    const QTextCharFormat plain = charFormat(attributes);
    qsizetype runStart = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), runStart)) {
        insertRun(cursor, QStringView(text).mid(runStart, at - runStart), plain);
        insertLineBreak(cursor, attributes);
        runStart = at + 1;
    }
    insertRun(cursor, QStringView(text).mid(runStart), plain);
}

void DeltaTextDocument::insertLineBreak(QTextCursor& cursor, const OrderedJson& attributes)
{
    // The new "\n" ends the first half; the line's own "\n" still ends the
    // second half, which so keeps the line's attributes.
    cursor.insertBlock(cursor.blockFormat(), QTextCharFormat());
    QTextCursor first(cursor.block().previous());
    first.setBlockFormat(blockFormat(attributes));
    touch(first.blockNumber());
    touch(cursor.blockNumber());
}

void DeltaTextDocument::remove(qsizetype from, qsizetype count)
{
    // Stops before the final "\n". With a length of 6, removing 5 from position 4 gives an end of
    // 5 and takes one character.
    const qsizetype to = std::min(from + count, length() - 1);
    if (to <= from)
        return;
    const QTextBlock first = document_->findBlock(int(from));
    const QTextBlock last = document_->findBlock(int(to));
    // `to` is the first position that stays, so deleting just the "\n" of a line already puts
    // `last` in the next block.
    const bool merges = first != last;
    // Copied before the removal, after which the last block no longer exists on its own.
    const QTextBlockFormat survivor = last.blockFormat();
    QTextCursor cursor(document_);
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (merges) {
        // The merged line ends with the last line's "\n": its attributes stay.
        cursor.setBlockFormat(survivor);
        touch(cursor.blockNumber());
        // The line below is touched too, as it may now have to join or leave the merged line's
        // list. If there is no such line, syncLists() simply stops at the end.
        touch(cursor.blockNumber() + 1);
    }
}

// Changes are gathered first and made afterwards, because setting a format splits and joins the
// fragments being walked. The gathered positions stay right, since formatting moves no text. A
// "\n" inside the range changes its line's attributes: on "ab\n", formatting 2 from position 1
// changes "b" and the line.
void DeltaTextDocument::format(qsizetype from, qsizetype count, const OrderedJson& change)
{
    // Unlike in remove(), the end may reach length(), so the final "\n" can be given attributes.
    const qsizetype to = std::min(from + count, length());
    struct Piece {
        int start;
        int end;
        QTextCharFormat format;
    };
    std::vector<Piece> pieces;
    std::vector<QTextBlock> lineEnds;
    for (QTextBlock b = document_->findBlock(int(from)); b.isValid() && b.position() < to; b = b.next()) {
        const int separator = b.position() + b.length() - 1;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int s = std::max<int>(frag.position(), int(from));
            const int e = std::min<int>(frag.position() + frag.length(), int(to));
            if (s >= e)
                continue;
            const QTextCharFormat old = frag.charFormat();
            const OrderedJson before = attributesOf(old);
            const OrderedJson attrs = delta::composeAttributes(before, change, false);
            // Emptiness is compared on its own so that a null value and an empty object count as
            // the same.
            if (attrs.isEmpty() ? before.isEmpty() : attrs == before)
                continue; // unchanged: no edit, so no relayout
            QTextCharFormat f;
            if (old.objectType() == EmbedObjectType) {
                f = embedFormat(valueOf(old.intProperty(EmbedProperty)), attrs);
            } else {
                f = charFormat(attrs);
                if (old.hasProperty(LiteralProperty))
                    f.setProperty(LiteralProperty, old.property(LiteralProperty));
            }
            pieces.push_back({s, e, f});
        }
        if (separator >= from && separator < to)
            lineEnds.push_back(b);
    }
    QTextCursor cursor(document_);
    for (const Piece& p : pieces) {
        cursor.setPosition(p.start);
        cursor.setPosition(p.end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(p.format);
    }
    for (const QTextBlock& b : lineEnds) {
        const OrderedJson before = lineAttributes(b);
        const OrderedJson attrs = delta::composeAttributes(before, change, false);
        if (attrs.isEmpty() ? before.isEmpty() : attrs == before)
            continue;
        QTextCursor(b).setBlockFormat(blockFormat(attrs));
        // The new format dropped the block's list, so syncLists() has to visit it.
        touch(b.blockNumber());
    }
}

// `position` counts in the document as already changed by the earlier operations: a retain or an
// insert moves it on, a delete leaves it where it is. The touched range starts empty, so a change
// that only formats characters leaves the lists alone.
void DeltaTextDocument::apply(const Delta& change)
{
    touchedFirst_ = touchedLast_ = -1;
    QTextCursor cursor(document_);
    qsizetype position = 0;
    for (const DeltaOp& op : change.ops()) {
        switch (op.type) {
        case DeltaOp::Type::Retain:
            if (!op.attributes.isEmpty())
                format(position, op.count, op.attributes);
            position += op.count;
            break;
        case DeltaOp::Type::Delete: remove(position, op.count); break;
        case DeltaOp::Type::Insert:
            // Nothing may stand after the final "\n": in a document of length 3, an insert at 3
            // goes in at 2.
            position = std::min(position, length() - 1);
            cursor.setPosition(int(position));
            touch(cursor.blockNumber());
            if (op.isEmbed())
                cursor.insertText(QString(kObject), embedFormat(*op.embed, op.attributes));
            else
                insertText(cursor, op.text, op.attributes);
            position += op.length();
            break;
        }
        // A retain or insert that runs past the end is held at the length, which keeps the next
        // operation within the document.
        position = std::min(position, length());
    }
    syncLists(touchedFirst_, touchedLast_);
}

// Walks down the blocks with the list of the current run, so that neighbouring lines with the same
// key share one QTextList. Say three bullets share a list and the middle one becomes plain: the
// first keeps the list, the plain line ends the run, and the third, no longer led by its list's
// first item, starts a new one.
void DeltaTextDocument::syncLists(int firstBlock, int lastBlock)
{
    if (firstBlock < 0)
        return;
    // The walk starts one block above the range and takes its run from the block above that: for a
    // first block of 4 it starts at 3 with the list of 2.
    QTextBlock b = document_->findBlockByNumber(std::max(0, firstBlock - 1));
    QTextList* runList = nullptr;
    QString runKey;
    if (const QTextBlock prev = b.previous(); prev.isValid() && prev.textList()) {
        runKey = listKey(lineAttributes(prev));
        runList = runKey.isEmpty() ? nullptr : prev.textList();
    }
    for (; b.isValid(); b = b.next()) {
        const OrderedJson line = lineAttributes(b);
        const QString key = listKey(line);
        QTextList* current = b.textList();
        bool changed = false;
        if (key.isEmpty()) {
            if (current) {
                // The format made from the attributes has no list in it, so setting it takes the
                // block out.
                QTextCursor(b).setBlockFormat(blockFormat(line));
                changed = true;
            }
            runList = nullptr;
        } else if (runList && key == runKey) {
            // A block may sit in a list of the same kind that was cut off or merged by an edit, so
            // the list itself is compared, not just the key.
            if (current != runList) {
                runList->add(b);
                changed = true;
            }
        } else {
            // A run starts here: keep its list only when this block leads it.
            if (!current || current->item(0) != b || listKey(lineAttributes(current->item(0))) != key) {
                QTextCursor c(b);
                c.setBlockFormat(blockFormat(line));
                runList = c.createList(listFormatFor(line));
                changed = true;
            } else {
                runList = current;
            }
        }
        runKey = key;
        // Beyond the range, a block that needed no change means the lines below it are still
        // grouped rightly. A changed one may pass a new list on to its followers, so the walk
        // continues.
        if (b.blockNumber() > lastBlock && !changed)
            break;
    }
}

// At least 1, as an empty document still has one block; length() - 1 is therefore the position of
// the final "\n".
qsizetype DeltaTextDocument::length() const
{
    return document_->characterCount();
}

QString DeltaTextDocument::plainText() const
{
    QString text = document_->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // toRawText() leaves out the last block's separator, which is added here so that the text is
    // as long as the Delta.
    if (text.size() < length())
        text += QLatin1Char('\n');
    if (!ids_.isEmpty() && text.contains(kStandIn)) {
        for (QTextBlock b = document_->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.hasProperty(LiteralProperty))
                    for (int i = 0; i < it.fragment().length(); ++i)
                        text[it.fragment().position() + i] = QChar(char16_t(f.intProperty(LiteralProperty)));
            }
    }
    return text;
}

// Limits outside the document are cut to it, and an empty or reversed range gives an empty string.
QString DeltaTextDocument::plainText(qsizetype from, qsizetype to) const
{
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, length());
    QString text;
    if (to <= from)
        return text;
    text.reserve(to - from);
    for (QTextBlock b = document_->findBlock(int(from)); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const qsizetype start = std::max<qsizetype>(f.position(), from);
            const qsizetype end = std::min<qsizetype>(f.position() + f.length(), to);
            if (end <= start)
                continue;
            if (const int literal = idsOf(f.charFormatIndex()).literal; literal >= 0)
                text.append(QString(end - start, QChar(char16_t(literal))));
            else
                text.append(QStringView(f.text()).mid(start - f.position(), end - start));
        }
        if (const qsizetype lineEnd = b.position() + b.length() - 1; lineEnd >= from && lineEnd < to)
            text.append(QLatin1Char('\n'));
    }
    return text;
}

// A position outside the document gives a null QChar.
QChar DeltaTextDocument::characterAt(qsizetype position) const
{
    if (position < 0 || position >= length())
        return {};
    const QChar c = document_->characterAt(int(position));
    if (c == QChar::ParagraphSeparator || position == length() - 1)
        return QLatin1Char('\n');
    if (c == kStandIn) {
        const QTextBlock b = document_->findBlock(int(position));
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().contains(int(position))) {
                const int literal = idsOf(it.fragment().charFormatIndex()).literal;
                // A real U+200B in the content has no remembered character and is returned as
                // itself.
                return literal >= 0 ? QChar(char16_t(literal)) : c;
            }
    }
    return c;
}

OrderedJson DeltaTextDocument::lineAttributes(const QTextBlock& block) const
{
    return block.isValid() ? valueOf(idsOf(block.blockFormatIndex()).line) : values_[0];
}

// The reference points into values_ and lasts only until the next new value is interned.
const OrderedJson& DeltaTextDocument::attributesOfFormat(int charFormatIndex) const
{
    return valueOf(idsOf(charFormatIndex).attributes);
}

OrderedJson DeltaTextDocument::lineAttributesAt(qsizetype position) const
{
    return lineAttributes(document_->findBlock(int(position)));
}

OrderedJson DeltaTextDocument::attributesAt(qsizetype position) const
{
    const QTextBlock b = document_->findBlock(int(position));
    if (!b.isValid())
        return {};
    // Fragments do not cover the separator, so it is tested first. A block at 5 with length 4 has
    // text at 5 to 7 and its "\n" at 8.
    if (position == b.position() + b.length() - 1)
        return lineAttributes(b);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.contains(int(position)))
            return attributesOf(f.charFormat());
    }
    return {};
}

std::optional<OrderedJson> DeltaTextDocument::embedAt(qsizetype position) const
{
    const QTextBlock b = document_->findBlock(int(position));
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.contains(int(position)) && f.charFormat().objectType() == EmbedObjectType)
            return valueOf(f.charFormat().intProperty(EmbedProperty));
    }
    return std::nullopt;
}

// An index keeps its meaning until the document is cleared, so a filled slot is never computed
// again. The returned reference may end when a later call has to enlarge the table.
const DeltaTextDocument::FormatIds& DeltaTextDocument::idsOf(int formatIndex) const
{
    if (formatIndex >= int(formatIds_.size()) || !formatIds_[std::size_t(formatIndex)]) {
        // One pass over the document's formats fills every slot not yet known.
        const QList<QTextFormat> formats = document_->allFormats();
        formatIds_.resize(std::max<std::size_t>(formats.size(), std::size_t(formatIndex) + 1));
        for (qsizetype i = 0; i < formats.size(); ++i) {
            std::optional<FormatIds>& slot = formatIds_[std::size_t(i)];
            if (slot)
                continue;
            const QTextFormat& f = formats[i];
            FormatIds ids;
            ids.attributes = f.intProperty(AttributesProperty);
            ids.line = f.intProperty(LineAttributesProperty);
            // A missing property would read as 0, which counts as an embed id, so text has to keep
            // the -1. The remembered character below is guarded for the same reason.
            if (f.isCharFormat() && f.toCharFormat().objectType() == EmbedObjectType)
                ids.embed = f.intProperty(EmbedProperty);
            if (f.hasProperty(LiteralProperty))
                ids.literal = f.intProperty(LiteralProperty);
            slot = ids;
        }
        // An index the document does not list gets default ids, so the slot returned below always
        // holds a value.
        if (!formatIds_[std::size_t(formatIndex)])
            formatIds_[std::size_t(formatIndex)] = FormatIds{};
    }
    return *formatIds_[std::size_t(formatIndex)];
}

Delta DeltaTextDocument::read() const
{
    return read(0, length());
}

// Rebuilds operations from ids alone, cutting the first and last fragments to the range. For
// "ab\ncd\n", reading 1 to 4 gives "b" and "\n" from the first block and "c" from the second,
// whose own "\n" at 5 is out of range.
Delta DeltaTextDocument::read(qsizetype from, qsizetype to) const
{
    Delta out;
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, length());
    if (to <= from)
        return out;
    const QString newline = QStringLiteral("\n");
    for (QTextBlock b = document_->findBlock(int(from)); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const qsizetype start = std::max<qsizetype>(frag.position(), from);
            const qsizetype end = std::min<qsizetype>(frag.position() + frag.length(), to);
            if (end <= start)
                continue;
            const FormatIds& ids = idsOf(frag.charFormatIndex());
            const OrderedJson& attrs = valueOf(ids.attributes);
            if (ids.embed >= 0) {
                const OrderedJson& embed = valueOf(ids.embed);
                // Neighbouring embeds with the same object and attributes share a fragment, yet
                // each position has to come back as an embed of its own.
                for (qsizetype i = start; i < end; ++i)
                    out.push(DeltaOp::insertEmbed(embed, attrs));
            } else if (ids.literal >= 0) {
                out.push(DeltaOp::insertText(QString(end - start, QChar(char16_t(ids.literal))), attrs));
            } else if (start == frag.position() && end == frag.position() + frag.length()) {
                out.push(DeltaOp::insertText(frag.text(), attrs));
            } else {
                out.push(DeltaOp::insertText(frag.text().mid(start - frag.position(), end - start), attrs));
            }
        }
        // The "\n" takes the line attributes from the block format, not those of the text before
        // it.
        if (const qsizetype lineEnd = b.position() + b.length() - 1; lineEnd >= from && lineEnd < to)
            out.push(DeltaOp::insertText(newline, valueOf(idsOf(b.blockFormatIndex()).line)));
    }
    return out;
}

} // namespace vantorel::rich_text
