#include "common/rich_text/markdown_view.h"

#include "common/rich_text/code_block_view.h"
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
#include <QTextList>
#include <QTextTable>
#include <QVBoxLayout>
#include <functional>
#include <md4c.h>
#include <vector>

namespace vantorel::rich_text {

namespace {

constexpr int kQuoteDepth = QTextFormat::UserProperty + 1;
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
    explicit MarkdownBuilder(MarkdownView& view) : view_(view) {}

    void run(const QByteArray& utf8)
    {
        parseMarkdown(utf8, MD_DIALECT_COMMONMARK | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS |
                                MD_FLAG_NOHTML,
                      *this);
        finishSegment();
    }

    // md4c's events (parseMarkdown) and what they build on.
    QTextCursor& cursor()
    {
        if (!segment_) {
            segment_ = new MarkdownTextSegment(&view_);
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
            view_.column_->addWidget(segment_);
            if (view_.linkRenderer_)
                view_.linkRenderer_->attach(segment_);
        }
        return cursor_;
    }

    void finishSegment()
    {
        if (segment_)
            segment_->fitHeight();
        segment_ = nullptr;
    }

    QTextCharFormat charFormat() const
    {
        QTextCharFormat f;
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
            format.setLeftMargin(format.leftMargin() + 14 * quoteDepth_);
        }
        if (inTable_)
            return;
        if (firstBlock_) {
            c.setBlockFormat(format);
            firstBlock_ = false;
        } else {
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
        if (heading_ > 0)
            f.merge(headingFormat_);
        cursor().insertText(text, f);
    }

    int enterBlock(MD_BLOCKTYPE type, void* detail)
    {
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
                f.setStyle(bullets[depth % 3]);
            }
            f.setIndent(depth + 1 + quoteDepth_);
            lists_.push_back({f, nullptr});
            break;
        }
        case MD_BLOCK_LI: {
            auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            task_ = li->is_task ? (li->task_mark == ' ' ? ' ' : 'x') : 0;
            // The list object is made with its first item's block.
            newBlock();
            blockOpen_ = true;
            if (!lists_.back().list)
                lists_.back().list = cursor().createList(lists_.back().format);
            else
                lists_.back().list->add(cursor().block());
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
            headingFormat_.setProperty(QTextFormat::FontPixelSize, view_.style_.headingSizes[std::size_t(level - 1)]);
            QTextBlockFormat f;
            f.setTopMargin(level <= 2 ? 10 : 6);
            f.setHeadingLevel(level);
            newBlock(f);
            blockOpen_ = true;
            break;
        }
        case MD_BLOCK_P:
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
            inCode_ = true;
            finishSegment();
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
            newBlock();
            QTextTableFormat f;
            f.setBorder(1);
            f.setBorderBrush(common::palette::markdownLine);
            f.setCellPadding(6);
            f.setCellSpacing(0);
            table_ = cursor().insertTable(int(t->head_row_count + t->body_row_count), int(t->col_count), f);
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
            if (code_.endsWith(u'\n'))
                code_.chop(1);
            view_.column_->addWidget(new CodeBlockView(codeLanguage_, code_, &view_));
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
            spans_.push_back([href](QTextCharFormat& f) {
                f.setAnchor(true);
                f.setAnchorHref(href);
                f.setForeground(common::palette::markdownLink);
                f.setFontUnderline(true);
            });
            if (linkDepth_ > 0) {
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
            spans_.push_back([](QTextCharFormat&) {});
            break;
        }
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type, void*)
    {
        if (type == MD_SPAN_IMG) {
            if (--imageDepth_ == 0)
                insertImage(imageSource_);
            return 0;
        }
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
        const QImage& shown = remote && view_.images_.contains(source) && !view_.images_.value(source).isNull()
                                  ? view_.images_[source]
                                  : (remote && !view_.images_.contains(source) ? loadingBox() : errorBox());
        const QSize size = shown.size().boundedTo({kImageMaxWidth, 100000});
        f.setWidth(size.width());
        f.setHeight(shown.width() > kImageMaxWidth ? shown.height() * kImageMaxWidth / shown.width() : shown.height());
        cursor().document()->addResource(QTextDocument::ImageResource, QUrl(name), shown);
        cursor().insertImage(f);
        if (remote && !view_.images_.contains(source))
            view_.loadImage(source);
    }

    int text(MD_TEXTTYPE type, const QString& text)
    {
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

    MarkdownView& view_;
    MarkdownTextSegment* segment_ = nullptr;
    QTextCursor cursor_;
    bool firstBlock_ = true;
    bool blockOpen_ = false;
    bool itemHasParagraph_ = false;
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
    return {QTextBrowser::sizeHint().width(), height()};
}

void MarkdownTextSegment::fitHeight()
{
    // Before the first layout pass the widget's width is not yet its own: the view's is.
    const int width = isVisible() || !parentWidget() ? viewport()->width() : parentWidget()->width();
    if (width > 0 && std::abs(document()->textWidth() - width) > 0.5)
        document()->setTextWidth(width);
    const int h = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    if (h != height())
        setFixedHeight(h);
}

void MarkdownTextSegment::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

void MarkdownTextSegment::paintEvent(QPaintEvent* event)
{
    QTextBrowser::paintEvent(event);
    // The grey bar left of quoted paragraphs.
    QPainter p(viewport());
    const auto* layout = document()->documentLayout();
    const int scroll = verticalScrollBar()->value();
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
}

QList<QWidget*> MarkdownView::segments() const
{
    QList<QWidget*> out;
    for (int i = 0; i < column_->count(); ++i)
        if (QWidget* w = column_->itemAt(i)->widget())
            out << w;
    return out;
}

void MarkdownView::setMarkdown(const QString& markdown)
{
    markdown_ = markdown;
    for (QWidget* segment : segments()) {
        column_->removeWidget(segment);
        delete segment;
    }
    delete column_->takeAt(column_->count() - 1); // the stretch below the segments
    MarkdownBuilder(*this).run(markdown.toUtf8());
    column_->addStretch();
    for (QWidget* segment : segments()) {
        if (auto* text = qobject_cast<MarkdownTextSegment*>(segment))
            connect(text, &QTextBrowser::anchorClicked, this, &MarkdownView::openLink);
    }
}

void MarkdownView::openLink(const QUrl& url)
{
    emit linkActivated(url);
    // Only absolute web and mail addresses go to the system.
    if (url.scheme().isEmpty() || !platform::isOpenableTextLink(url))
        return;
    common::UrlLauncherService::launch(url.toString(), this);
}

void MarkdownView::loadImage(const QString& url)
{
    if (pending_.value(url))
        return;
    pending_.insert(url, true);
    common::NetworkImageLoader::instance().load(this, url, [this, url](const QImage& image) {
        pending_.remove(url);
        images_.insert(url, image); // a null image: the error box
        setMarkdown(markdown_);
    });
}

} // namespace vantorel::rich_text
