/*
 * Turns Markdown into one QTextDocument, shown by a browser widget without scroll bars, and
 * rebuilds only the tail of it while an answer is streamed in. setMarkdown() decides whether the
 * new text extends the old one; build() then runs a MarkdownBuilder, which md4c drives through
 * enter, leave and text events and which writes at one moving cursor. View and builder share the
 * segment, the recorded start of each top-level block and the list of code headers; these must
 * match the document, so cutFrom() shortens them together. Afterwards fitHeight() sizes the
 * segment and the code headers are laid over their frames. Pictures arrive later and cause a full
 * rebuild.
 */
#include "common/rich_text/markdown_view.h"

#include "common/rich_text/code_block_view.h"
#include "common/rich_text/code_highlighter.h"
#include "common/rich_text/emoji_highlighter.h"
#include "common/services/url_launcher_service.h"
#include "common/theme/palette.h"
#include "common/utils/markdown_parse.h"
#include "common/widgets/network_image_loader.h"
#include "core/delta/note_embeds.h"
#include "platform/url_launcher/link_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <optional>
#include <md4c.h>
#include <vector>

namespace vantorel::rich_text {

namespace {

// The builder stores these on formats and the segment reads them back when it paints: the quote
// depth on blocks, the other two on the frames of code blocks. The numbers must stay distinct.
constexpr int kQuoteDepth = QTextFormat::UserProperty + 1;
constexpr int kCodeBox = QTextFormat::UserProperty + 2;
constexpr int kCodeHeader = QTextFormat::UserProperty + 3;
constexpr int kImageMaxWidth = 560;
const QString kImageError = QStringLiteral("이미지를 불러올 수 없습니다");

// The grey boxes that stand for a picture while it loads and when it cannot be shown.
QImage box(const QString& text, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(common::palette::placeholderBoxBorder);
    p.setBrush(common::palette::imagePlaceholderBox);
    // The half-pixel inset keeps the one-pixel border inside the image: a box 240 wide gets its
    // outline from 0.5 to 239.5, where a line on the edge itself would be cut in half.
    p.drawRoundedRect(QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(common::palette::placeholderBoxText);
    QFont f = p.font();
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

const QImage& loadingBox()
{
    // Drawn on first use and kept. As a namespace-level constant it would be painted before the
    // application object exists, which drawing text needs.
    static const QImage image = box(QStringLiteral("이미지 불러오는 중…"), {240, 140});
    return image;
}

const QImage& errorBox()
{
    static const QImage image = box(kImageError, {240, 80});
    return image;
}

} // namespace

// Walks md4c's events into segments of the view.
class MarkdownBuilder {
public:
    // Keeps the first `kept` top-level blocks of the view's document as they
    // are and builds the rest anew.
    MarkdownBuilder(MarkdownView& view, std::size_t kept) : view_(view), kept_(kept)
    {
        segment_ = view_.segment_;
        if (segment_) {
            cursor_ = QTextCursor(segment_->document());
            cursor_.movePosition(QTextCursor::End);
            // The document already holds text, so a new block is inserted rather than written into
            // the first one. cutFrom() sets this again from the recorded start of the block it
            // cuts.
            firstBlock_ = false;
        }
    }

    void run(const QByteArray& utf8)
    {
        // One edit: the document is laid out once, when it is complete.
        if (segment_)
            beginEdit();
        // With MD_FLAG_NOHTML md4c does not recognise raw HTML, so tags in an answer come through
        // as ordinary text.
        parseMarkdown(utf8, MD_DIALECT_COMMONMARK | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS |
                                MD_FLAG_NOHTML,
                      *this);
        // Applies when the parse ended before reaching the block to be rebuilt: with three starts
        // on record kept_ is 2, and a text that now has only two top-level blocks leaves the old
        // third one to be removed here. It is done inside the edit block, so it costs no layout of
        // its own.
        if (topLevel_ <= kept_ && topLevel_ < view_.blockStarts_.size())
            cutFrom(topLevel_); // fewer blocks than before
        if (edit_)
            edit_->endEditBlock();
        finishSegment();
    }

    // md4c's events (parseMarkdown) and what they build on.
    QTextCursor& cursor()
    {
        // The segment is made with the first top-level block, so a text without blocks leaves the
        // view without a segment.
        if (!segment_) {
            segment_ = new MarkdownTextSegment(&view_);
            view_.segment_ = segment_;
            // run() could not open the edit block for a segment that did not exist yet; it closes
            // this one at its end like any other.
            beginEdit();
            // Laid out at the view's width from the start: a layout at the
            // widget's initial width would be thrown away.
            segment_->resize(std::max(view_.width(), 100), segment_->height());
            QFont font = view_.font();
            font.setPixelSize(view_.style_.bodySize);
            segment_->document()->setDefaultFont(font);
            new EmojiHighlighter(segment_->document());
            QPalette palette = segment_->palette();
            palette.setColor(QPalette::Text, view_.style_.textColor);
            segment_->setPalette(palette);
            cursor_ = QTextCursor(segment_->document());
            firstBlock_ = true;
            // Index 0 is ahead of the stretch the view's constructor added.
            view_.column_->insertWidget(0, segment_);
            if (view_.linkRenderer_)
                view_.linkRenderer_->attach(segment_);
        }
        return cursor_;
    }

    void beginEdit()
    {
        // The edit block has a cursor of its own because cursor_ is replaced while building, by
        // table cells and after code frames, while begin and end have to stay paired.
        edit_.emplace(segment_->document());
        edit_->beginEditBlock();
    }

    void finishSegment()
    {
        if (segment_)
            segment_->fitHeight();
    }

    // A top-level block begins: kept as it is, or built from here on (the
    // document cut back to where it began when it was there before).
    void beginTopLevel()
    {
        const std::size_t index = topLevel_++;
        // With five blocks on record kept_ is 4: blocks 0 to 3 are skipped, block 4 is cut away
        // and built again, and a block 5 lies beyond the record and is simply appended.
        skipping_ = index < kept_ && index < view_.blockStarts_.size();
        if (skipping_)
            return;
        if (index < view_.blockStarts_.size())
            cutFrom(index);
        QTextCursor& c = cursor();
        c.movePosition(QTextCursor::End);
        // The position is where the document ended before the block inserted anything. After a
        // first paragraph "Hello" the second one starts at 5, ahead of the paragraph separator, so
        // a later cut removes the separator as well. firstBlock_ is stored with it to tell this
        // from a start in an empty block.
        view_.blockStarts_.push_back({c.position(), firstBlock_});
    }

    void cutFrom(std::size_t index)
    {
        const MarkdownView::BlockStart start = view_.blockStarts_[index];
        QTextDocument* doc = segment_->document();
        QTextCursor c(doc);
        c.setPosition(start.position);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        // A block that began in an empty paragraph leaves its format behind on it, so that is
        // cleared. Otherwise the cursor now stands at the end of the paragraph before, whose
        // format must stay.
        if (start.takesBlock)
            c.setBlockFormat(QTextBlockFormat()); // out of any list it began
        cursor_ = c;
        firstBlock_ = start.takesBlock;
        view_.blockStarts_.resize(index);
        auto& headers = view_.codeBlocks_;
        for (auto it = headers.begin(); it != headers.end();) {
            // The frames of these blocks went with the removed text. Their entries must go too, or
            // placeCodeHeaders() would ask for the rectangle of a frame that no longer exists.
            if (it->block >= index) {
                delete it->view;
                it = headers.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A fenced block: its lines in a framed box of the document, coloured
    // as CodeHighlighter colours them, with a header laid over the box.
    void insertCode(const QString& language, const QString& code)
    {
        QTextCursor& c = cursor();
        QTextFrameFormat box;
        box.setProperty(kCodeBox, true);
        box.setPadding(10);
        const bool header = !language.trimmed().isEmpty();
        // The header goes over the frame's top margin, which the box takes in.
        box.setTopMargin(4 + (header ? CodeBlockView::headerHeight : 0));
        box.setProperty(kCodeHeader, header);
        box.setBottomMargin(10);
        if (firstBlock_)
            c.setBlockFormat(QTextBlockFormat());
        QTextFrame* frame = c.insertFrame(box);
        QTextCharFormat mono;
        mono.setFontFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        mono.setProperty(QTextFormat::FontPixelSize, 13);
        // The box is light in every host: its text stays dark under a light body colour too.
        mono.setForeground(common::palette::viewerText);
        const QTextBlockFormat line;
        // The highlighter's colours, worked out on a document of the code
        // alone (one per language: making a highlighter compiles its rules).
        Scratch& scratch = scratches_[CodeHighlighter::languageFor(language)];
        if (!scratch.highlighter)
            scratch.highlighter = std::make_unique<CodeHighlighter>(language, &scratch.document);
        scratch.document.setPlainText(code);
        bool firstLine = true;
        // QSyntaxHighlighter keeps its colours in each block's layout and not in the characters'
        // formats, so they are read from there and written into the real document as character
        // formats.
        for (QTextBlock b = scratch.document.begin(); b.isValid(); b = b.next()) {
            if (!firstLine)
                c.insertBlock(line, mono);
            else
                c.setBlockFormat(line);
            // The new frame already holds one empty block, which the first line takes; inserting a
            // block for it too would leave a blank line on top. Empty code still has one block and
            // gives an empty box.
            firstLine = false;
            const QString text = b.text();
            int at = 0;
            for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
                // Text between coloured ranges gets the plain format. For "int x" with one range
                // at 0 of length 3, "int" is inserted coloured, `at` becomes 3 and the rest, " x",
                // follows after the loop.
                if (r.start > at)
                    c.insertText(text.mid(at, r.start - at), mono);
                QTextCharFormat coloured = mono;
                coloured.merge(r.format);
                c.insertText(text.mid(r.start, r.length), coloured);
                at = r.start + r.length;
            }
            if (at < text.size())
                c.insertText(text.mid(at), mono);
        }
        // A child of the viewport, so it is deleted with the segment; cutFrom() deletes it earlier
        // when only its block goes.
        auto* headerView = new CodeBlockView(language, code, segment_->viewport());
        // topLevel_ was already counted up for the current block, so its index is one less. A code
        // block inside a list or quote is filed under the outer block, and is cut together with
        // it.
        view_.codeBlocks_.push_back({topLevel_ - 1, frame, headerView});
        // `c` refers to cursor_, so this moves the builder itself out of the frame. Without it the
        // next paragraph would land inside the code box.
        c = QTextCursor(segment_->document());
        c.movePosition(QTextCursor::End);
        firstBlock_ = true; // the block Qt keeps after a frame takes what follows
        blockOpen_ = false;
    }

    QTextCharFormat charFormat() const
    {
        QTextCharFormat f;
        // Applied from the outermost span inwards, so where two spans set the same property the
        // inner one wins.
        for (const auto& apply : spans_)
            apply(f);
        return f;
    }

    // A new paragraph in the document, or the first one it already has.
    void newBlock(QTextBlockFormat format = {})
    {
        QTextCursor& c = cursor();
        format.setBottomMargin(6);
        if (quoteDepth_ > 0) {
            format.setProperty(kQuoteDepth, quoteDepth_);
            // Leaves room for the bars paintEvent() draws: at depth 2 the text moves in by 28
            // pixels and the bars stand at 4 and 18.
            format.setLeftMargin(format.leftMargin() + 14 * quoteDepth_);
        }
        // A table cell comes with its own block, so nothing is inserted while a table is open.
        if (inTable_)
            return;
        if (firstBlock_) {
            c.setBlockFormat(format);
            firstBlock_ = false;
        } else {
            // The empty character format keeps the new paragraph from inheriting bold, link or
            // code formatting from the end of the last one.
            c.insertBlock(format, QTextCharFormat());
        }
        // Later paragraphs of an item line up with its text.
        if (!lists_.empty()) {
            QTextBlockFormat inItem = c.blockFormat();
            inItem.setIndent(int(lists_.size()));
            c.setBlockFormat(inItem);
        }
    }

    void openBlock()
    {
        // Blocks are opened by the first text, link or picture that needs one, so a paragraph
        // without content adds no blank line.
        if (!blockOpen_) {
            newBlock();
            blockOpen_ = true;
        }
    }

    void insertText(const QString& text)
    {
        if (text.isEmpty())
            return;
        if (linkDepth_ > 0) {
            linkText_ += text; // the renderer draws the whole link
            return;
        }
        openBlock();
        QTextCharFormat f = charFormat();
        // Merged last, so the heading's size and weight hold over what the spans set, inline code
        // included.
        if (heading_ > 0)
            f.merge(headingFormat_);
        cursor().insertText(text, f);
    }

    int enterBlock(MD_BLOCKTYPE type, void* detail)
    {
        // The document's own event is not counted, so a depth of 1 means a top-level block. Depth
        // is also tracked in skipped blocks, since it tells where they end.
        if (type == MD_BLOCK_DOC)
            return 0;
        if (++depth_ == 1)
            beginTopLevel();
        if (skipping_)
            return 0;
        switch (type) {
        case MD_BLOCK_QUOTE:
            ++quoteDepth_;
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL: {
            QTextListFormat f;
            const int depth = int(lists_.size());
            if (type == MD_BLOCK_OL) {
                f.setStyle(QTextListFormat::ListDecimal); // numbered from 1: Qt 6.4 has no start number
            } else {
                static const QTextListFormat::Style bullets[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                                 QTextListFormat::ListSquare};
                // The depth counts the open lists, numbered ones included; a fourth level starts
                // again with the disc.
                f.setStyle(bullets[depth % 3]);
            }
            f.setIndent(depth + 1 + quoteDepth_);
            // No list object yet: Qt makes a list from a block, and the block comes with the first
            // item.
            lists_.push_back({f, nullptr});
            break;
        }
        case MD_BLOCK_LI: {
            auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            // 0 for an ordinary item, a blank for an open task and 'x' for a done one, whether it
            // was written with x or X.
            task_ = li->is_task ? (li->task_mark == ' ' ? ' ' : 'x') : 0;
            // The list object is made with its first item's block.
            newBlock();
            blockOpen_ = true;
            if (!lists_.back().list)
                lists_.back().list = cursor().createList(lists_.back().format);
            else
                lists_.back().list->add(cursor().block());
            {
                // The list's own indent places the item: the layout adds a
                // block's indent to it, so the item's block keeps none.
                QTextBlockFormat item = cursor().blockFormat();
                item.setIndent(0);
                cursor().setBlockFormat(item);
            }
            if (task_ != 0) {
                QTextBlockFormat marked = cursor().blockFormat();
                marked.setMarker(task_ == 'x' ? QTextBlockFormat::MarkerType::Checked
                                              : QTextBlockFormat::MarkerType::Unchecked);
                cursor().setBlockFormat(marked);
            }
            itemHasParagraph_ = false;
            break;
        }
        case MD_BLOCK_H: {
            const int level = int(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
            heading_ = level;
            headingFormat_ = QTextCharFormat();
            headingFormat_.setFontWeight(QFont::Bold);
            // md4c reports levels 1 to 6, so headingSizes is read at 0 to 5.
            headingFormat_.setProperty(QTextFormat::FontPixelSize, view_.style_.headingSizes[std::size_t(level - 1)]);
            QTextBlockFormat f;
            f.setTopMargin(level <= 2 ? 10 : 6);
            f.setHeadingLevel(level);
            newBlock(f);
            blockOpen_ = true;
            break;
        }
        case MD_BLOCK_P:
            // In a loose list md4c wraps the item's text in paragraphs. The first of them uses the
            // block the item opened, or the bullet would stand alone on an empty line; later ones
            // get a block of their own. In a tight list no paragraph event comes and the text goes
            // straight into the item's block.
            if (!lists_.empty() && blockOpen_ && !itemHasParagraph_) {
                itemHasParagraph_ = true; // the item's own block takes its first paragraph
                break;
            }
            blockOpen_ = false;
            break;
        case MD_BLOCK_CODE: {
            auto* code = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
            codeLanguage_ = markdownAttributeText(code->lang);
            code_.clear();
            // Code arrives in pieces. text() gathers them while this is set, and leaveBlock()
            // inserts the whole at once, because the highlighter needs the complete code.
            inCode_ = true;
            break;
        }
        case MD_BLOCK_HR: {
            QTextBlockFormat f;
            f.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
            newBlock(f);
            blockOpen_ = false;
            break;
        }
        case MD_BLOCK_TABLE: {
            auto* t = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail);
            // Has to come before inTable_ is set, as newBlock() inserts nothing from then on.
            newBlock();
            QTextTableFormat f;
            f.setBorder(1);
            f.setBorderBrush(common::palette::markdownLine);
            f.setCellPadding(6);
            f.setCellSpacing(0);
            table_ = cursor().insertTable(int(t->head_row_count + t->body_row_count), int(t->col_count), f);
            // Rows are counted through head and body alike and each row event adds one first: one
            // head row and two body rows become rows 0, 1 and 2.
            row_ = -1;
            inTable_ = true;
            break;
        }
        case MD_BLOCK_TR:
            ++row_;
            column_ = -1;
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            ++column_;
            if (table_ && row_ < table_->rows() && column_ < table_->columns()) {
                QTextTableCell cell = table_->cellAt(row_, column_);
                if (type == MD_BLOCK_TH) {
                    QTextCharFormat head = cell.format();
                    head.setBackground(common::palette::markdownTableHead);
                    cell.setFormat(head);
                    spans_.push_back([](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
                }
                // Text now goes into the cell. Its block exists already, so it is marked open and
                // openBlock() leaves it alone.
                cursor_ = cell.firstCursorPosition();
                blockOpen_ = true;
            }
            break;
        default:
            break;
        }
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type, void*)
    {
        if (type == MD_BLOCK_DOC)
            return 0;
        // Read before the flag is reset, so the closing event of a kept block is ignored as well;
        // handling it would pop lists or spans that were never pushed.
        const bool skipped = skipping_;
        if (--depth_ == 0)
            skipping_ = false;
        if (skipped)
            return 0;
        switch (type) {
        case MD_BLOCK_QUOTE:
            --quoteDepth_;
            blockOpen_ = false;
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            lists_.pop_back();
            blockOpen_ = false;
            break;
        case MD_BLOCK_LI:
            task_ = 0;
            blockOpen_ = false;
            break;
        case MD_BLOCK_H:
            heading_ = 0;
            blockOpen_ = false;
            break;
        case MD_BLOCK_P:
            blockOpen_ = false;
            break;
        case MD_BLOCK_CODE: {
            inCode_ = false;
            // md4c ends the last code line with a newline too: "a\nb\n" is to give two lines and
            // not a third, empty one.
            if (code_.endsWith(u'\n'))
                code_.chop(1);
            insertCode(codeLanguage_, code_);
            break;
        }
        case MD_BLOCK_TH:
            spans_.pop_back();
            break;
        case MD_BLOCK_TABLE:
            if (table_)
                cursor_ = table_->lastCursorPosition();
            cursor_.movePosition(QTextCursor::End);
            table_ = nullptr;
            inTable_ = false;
            blockOpen_ = false;
            break;
        default:
            break;
        }
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void* detail)
    {
        if (skipping_)
            return 0;
        switch (type) {
        case MD_SPAN_EM:
            spans_.push_back([](QTextCharFormat& f) { f.setFontItalic(true); });
            break;
        case MD_SPAN_STRONG:
            spans_.push_back([](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
            break;
        case MD_SPAN_DEL:
            spans_.push_back([](QTextCharFormat& f) { f.setFontStrikeOut(true); });
            break;
        case MD_SPAN_CODE:
            spans_.push_back([](QTextCharFormat& f) {
                f.setFontFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
                f.setBackground(common::palette::markdownInlineCode);
            });
            break;
        case MD_SPAN_A: {
            const QString href = markdownAttributeText(static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
            // The formatting for links drawn as plain text. When a renderer takes the link, the
            // text is collected in linkText_ instead and this format does not reach it.
            spans_.push_back([href](QTextCharFormat& f) {
                f.setAnchor(true);
                f.setAnchorHref(href);
                f.setForeground(common::palette::markdownLink);
                f.setFontUnderline(true);
            });
            if (linkDepth_ > 0) {
                // Text is collected only when there is a renderer and an address; a link with an
                // empty address stays ordinary styled text.
                ++linkDepth_;
            } else if (view_.linkRenderer_ && !href.isEmpty()) {
                linkDepth_ = 1;
                linkHref_ = href;
                linkText_.clear();
            }
            break;
        }
        case MD_SPAN_IMG:
            imageSource_ = markdownAttributeText(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src);
            ++imageDepth_;
            break;
        default:
            // Does nothing, but leaveSpan() pops an entry for every span except a picture, so an
            // unhandled one has to push something too.
            spans_.push_back([](QTextCharFormat&) {});
            break;
        }
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type, void*)
    {
        if (skipping_)
            return 0;
        if (type == MD_SPAN_IMG) {
            if (--imageDepth_ == 0)
                insertImage(imageSource_);
            return 0;
        }
        // Popped before the format is worked out, so the renderer gets the surrounding text's
        // format without the link colour and underline. Only the anchor and its address are put
        // back.
        spans_.pop_back();
        if (type == MD_SPAN_A && linkDepth_ > 0 && --linkDepth_ == 0) {
            openBlock();
            QTextCharFormat f = charFormat();
            if (heading_ > 0)
                f.merge(headingFormat_);
            f.setAnchor(true);
            f.setAnchorHref(linkHref_);
            view_.linkRenderer_->render(cursor(), linkHref_, linkText_, f);
        }
        return 0;
    }

    void insertImage(const QString& source)
    {
        openBlock();
        QTextImageFormat f;
        // Only web addresses are fetched; any other name shows the error box.
        const bool remote = note_embeds::isRemoteImage(source);
        const QString name = remote ? source : QStringLiteral("about:blocked-image");
        f.setName(name);
        // A picture has three states: no entry in images_ means it is still to be loaded, a null
        // entry that loading failed, anything else is the picture itself.
        const QImage& shown = remote && view_.images_.contains(source) && !view_.images_.value(source).isNull()
                                  ? view_.images_[source]
                                  : (remote && !view_.images_.contains(source) ? loadingBox() : errorBox());
        const QSize size = shown.size().boundedTo({kImageMaxWidth, 100000});
        f.setWidth(size.width());
        // Scaled by the width to keep the proportions: 1120 by 600 becomes 560 by 300. A narrower
        // picture keeps its size.
        f.setHeight(shown.width() > kImageMaxWidth ? shown.height() * kImageMaxWidth / shown.width() : shown.height());
        // The document finds the picture under this name. It has to be added by hand, since
        // loadResource() returns nothing.
        cursor().document()->addResource(QTextDocument::ImageResource, QUrl(name), shown);
        cursor().insertImage(f);
        if (remote && !view_.images_.contains(source))
            view_.loadImage(source);
    }

    int text(MD_TEXTTYPE type, const QString& text)
    {
        if (skipping_)
            return 0;
        if (inCode_) {
            code_ += text;
            return 0;
        }
        if (imageDepth_ > 0)
            return 0; // alt text is not shown beside the picture
        switch (type) {
        case MD_TEXT_SOFTBR:
            insertText(QStringLiteral(" "));
            break;
        case MD_TEXT_BR:
            // A hard break stays inside the paragraph as a line separator, so it brings no block
            // margin and no new list marker. In a collected link it is a blank, as a label has one
            // line.
            if (linkDepth_ > 0)
                linkText_ += u' ';
            else
                cursor().insertText(QString(QChar::LineSeparator));
            break;
        case MD_TEXT_ENTITY:
            insertText(decodeMarkdownEntity(text));
            break;
        case MD_TEXT_NULLCHAR:
            insertText(QString(QChar(0xFFFD)));
            break;
        default:
            insertText(text);
            break;
        }
        return 0;
    }

private:
    struct OpenList {
        QTextListFormat format;
        QTextList* list;
    };

    // Held in a std::map, whose entries do not move, because the highlighter keeps a pointer to
    // the document. The highlighter is declared second so that it is destroyed first.
    struct Scratch {
        QTextDocument document;
        std::unique_ptr<CodeHighlighter> highlighter;
    };
    std::map<QString, Scratch> scratches_;
    std::optional<QTextCursor> edit_;
    MarkdownView& view_;
    std::size_t kept_;
    std::size_t topLevel_ = 0; // top-level blocks met so far
    int depth_ = 0;
    bool skipping_ = false;
    MarkdownTextSegment* segment_ = nullptr;
    QTextCursor cursor_;
    // The cursor's block is empty and free to use: newBlock() then formats it instead of inserting
    // another. True for a new document and after a code frame.
    bool firstBlock_ = true;
    // Whether text may go on in the cursor's block; when false, the next text opens a new one.
    bool blockOpen_ = false;
    bool itemHasParagraph_ = false;
    // One entry for each open span, outermost first; header cells add one for their bold face.
    std::vector<std::function<void(QTextCharFormat&)>> spans_;
    int quoteDepth_ = 0;
    std::vector<OpenList> lists_;
    char task_ = 0;
    int heading_ = 0;
    QTextCharFormat headingFormat_;
    bool inCode_ = false;
    QString code_;
    QString codeLanguage_;
    QTextTable* table_ = nullptr;
    bool inTable_ = false;
    int row_ = -1;
    int column_ = -1;
    int imageDepth_ = 0;
    QString imageSource_;
    int linkDepth_ = 0; // inside a link the renderer draws
    QString linkHref_;
    QString linkText_;
};

MarkdownTextSegment::MarkdownTextSegment(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("markdownText"));
    // QTextBrowser then only reports a click through anchorClicked, which build() connects to
    // openLink(), and does not try to load the address itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    viewport()->setAutoFillBackground(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
}

QVariant MarkdownTextSegment::loadResource(int, const QUrl&)
{
    // Pictures are added by the view; nothing is ever read from a path.
    return {};
}

QSize MarkdownTextSegment::sizeHint() const
{
    // The height fitHeight() last set. The vertical policy is Fixed, so the layout goes by this
    // hint and not by the browser's default one.
    return {QTextBrowser::sizeHint().width(), height()};
}

void MarkdownTextSegment::fitHeight()
{
    // Before the first layout pass the widget's width is not yet its own: the view's is.
    const bool shown = isVisible();
    const int width = shown || !parentWidget() ? viewport()->width() : parentWidget()->width();
    // Setting the width lays the document out again, so differences of half a pixel or less are
    // ignored.
    if (width > 0 && std::abs(document()->textWidth() - width) > 0.5)
        document()->setTextWidth(width);
    // Hidden, only what Qt lays out first is laid out: showing it gives the
    // width it is shown at, and the whole is laid out once, at that width.
    if (!shown)
        return;
    const int h = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    // Setting the height sends a resize event, which calls this method again. The second pass
    // finds the height already right, and the recursion ends there.
    if (h != height())
        setFixedHeight(h);
    emit laidOut();
}

void MarkdownTextSegment::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

void MarkdownTextSegment::showEvent(QShowEvent* event)
{
    QTextBrowser::showEvent(event);
    fitHeight();
}

QRectF MarkdownTextSegment::codeBox(QTextFrame* frame) const
{
    // The frame's rectangle holds its margins: the box is what is between
    // them, less the header's room above.
    const QTextFrameFormat f = frame->frameFormat();
    // The top margin was set to 4 plus the header's height, so taking the header off leaves 4: the
    // box starts 4 pixels below the frame's top edge, with the header inside it. The result is in
    // document coordinates, and callers subtract the scroll offset.
    const qreal header = f.boolProperty(kCodeHeader) ? CodeBlockView::headerHeight : 0;
    return document()->documentLayout()->frameBoundingRect(frame).adjusted(0, f.topMargin() - header, 0,
                                                                            -f.bottomMargin());
}

void MarkdownTextSegment::paintEvent(QPaintEvent* event)
{
    const auto* layout = document()->documentLayout();
    const int scroll = verticalScrollBar()->value();
    {
        // The boxes of code blocks, behind their text.
        QPainter p(viewport());
        // Tables are child frames of the root as well, so the property tells the code boxes from
        // them.
        for (QTextFrame* frame : document()->rootFrame()->childFrames())
            if (frame->frameFormat().boolProperty(kCodeBox))
                CodeBlockView::paintBox(p, codeBox(frame).translated(0, -scroll));
    }
    // The painter above has gone out of scope by now. The base class opens its own on the
    // viewport, and a widget takes only one active painter at a time.
    QTextBrowser::paintEvent(event);
    // The grey bar left of quoted paragraphs.
    QPainter p(viewport());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int depth = block.blockFormat().intProperty(kQuoteDepth);
        if (depth <= 0)
            continue;
        const QRectF r = layout->blockBoundingRect(block).translated(0, -scroll);
        for (int d = 0; d < depth; ++d)
            p.fillRect(QRectF(4 + 14 * d, r.top(), 3, r.height()), common::palette::markdownLine);
    }
}

MarkdownView::MarkdownView(QWidget* parent, MarkdownStyle style) : QWidget(parent), style_(std::move(style))
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    column_->addStretch();
    // As tall as the answer: a host with room to spare (a short conversation in
    // a taller list) must not hand it to the view below its text.
    setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

QList<QWidget*> MarkdownView::segments() const
{
    QList<QWidget*> out;
    if (segment_)
        out << segment_;
    for (const CodeHeader& c : codeBlocks_)
        out << c.view;
    return out;
}

void MarkdownView::setMarkdown(const QString& markdown)
{
    // A streamed chunk extends the text before: what came before its last
    // top-level block stays as it is.
    const bool extends = segment_ && !blockStarts_.empty() && markdown.startsWith(markdown_);
    // An unchanged text counts as extended and only has its last block rebuilt. A change further
    // up, such as "Hi" becoming "Ho", builds everything anew.
    build(markdown, !extends);
}

void MarkdownView::build(const QString& markdown, bool fromScratch)
{
    markdown_ = markdown;
    if (fromScratch) {
        // Emptied before the segment is deleted, since the entries point at header widgets and
        // frames that go with it.
        codeBlocks_.clear();
        blockStarts_.clear();
        delete segment_; // with the code headers over it
        segment_ = nullptr;
    }
    // The last block is always reopened, because added text may continue it: a paragraph grows, a
    // list gains an item, a fence is closed. Without fromScratch there must be at least one
    // recorded start, or this would wrap around; setMarkdown() checks that.
    const std::size_t kept = fromScratch ? 0 : blockStarts_.size() - 1;
    const bool fresh = !segment_;
    MarkdownBuilder(*this, kept).run(markdown.toUtf8());
    // Connected once for each segment; an extended one still has its connections, and a second set
    // would open a link twice.
    if (fresh && segment_) {
        connect(segment_, &QTextBrowser::anchorClicked, this, &MarkdownView::openLink);
        connect(segment_, &MarkdownTextSegment::laidOut, this, &MarkdownView::placeCodeHeaders);
    }
    // On a new segment fitHeight() ran before laidOut was connected, so the headers are placed
    // here directly.
    placeCodeHeaders();
}

void MarkdownView::placeCodeHeaders()
{
    if (!segment_ || !segment_->isVisible())
        return; // placed when shown and laid out
    const int scroll = segment_->verticalScrollBar()->value();
    for (const CodeHeader& c : codeBlocks_)
        c.view->placeOver(segment_->codeBox(c.frame).translated(0, -scroll));
}

void MarkdownView::openLink(const QUrl& url)
{
    // Goes out for any clicked anchor, so a host can handle addresses the check below holds back.
    // A relative link such as "docs/a.md" has no scheme and stops there.
    emit linkActivated(url);
    // Only absolute web and mail addresses go to the system.
    if (url.scheme().isEmpty() || !platform::isOpenableTextLink(url))
        return;
    common::UrlLauncherService::launch(url.toString(), this);
}

void MarkdownView::loadImage(const QString& url)
{
    // The same picture may occur twice in a text, or its block may be rebuilt by the next chunk
    // before it has arrived; one request serves them all.
    if (pending_.value(url))
        return;
    pending_.insert(url, true);
    // The callback rebuilds the view and deletes its segment, so it must not run while a builder
    // is still writing to that segment.
    common::NetworkImageLoader::instance().load(this, url, [this, url](const QImage& image) {
        pending_.remove(url);
        // A failed picture is stored too, so later builds show the error box and do not request it
        // again.
        images_.insert(url, image); // a null image: the error box
        // From scratch, because the picture may sit in a block that an extending build would keep,
        // and with it the loading box.
        build(markdown_, true);
    });
}

} // namespace vantorel::rich_text
