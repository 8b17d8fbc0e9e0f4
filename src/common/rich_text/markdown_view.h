#pragma once

#include "common/theme/palette.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QTextBrowser>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QTextCharFormat;
class QTextCursor;
class QTextFrame;
class QVBoxLayout;

namespace vantorel::rich_text {

// The look of an answer: body and heading sizes (h1..h6), in pixels.
struct MarkdownStyle {
    int bodySize = 15;
    std::array<int, 6> headingSizes{24, 21, 19, 17, 16, 15};
    QColor textColor = common::palette::viewerText;
};

class MarkdownTextSegment;

// Draws the links of an answer in place of the view (pills of cited pages).
class LinkRenderer {
public:
    virtual ~LinkRenderer() = default;
    // A new text segment, before anything is written into it.
    virtual void attach(MarkdownTextSegment* segment) = 0;
    // Inserts what stands for a link with a non-empty address at the cursor:
    // `text` is the link's plain text, `format` the run's format with the link set.
    virtual void render(QTextCursor& cursor, const QString& href, const QString& text, const QTextCharFormat& format) = 0;
};

// An answer's Markdown shown at its full height as one document, laid out
// once per width: rich text (headings, emphasis, strike, inline code,
// quotes, lists, task items, rules, tables, images) and fenced code blocks
// in boxes, with a header naming the language and a copy icon laid over a
// box when it has one. Raw HTML shows as text. Web images load from the
// network with a loading and an error box; other image addresses are never
// read. A link click opens http, https and mailto addresses through the URL
// launcher; others do nothing. setMarkdown replaces everything, except that
// text which only extends the last one (a streamed chunk) rebuilds only its
// last top-level block, so that only that block is laid out again.
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownView(QWidget* parent = nullptr, MarkdownStyle style = {});

    void setMarkdown(const QString& markdown);
    QString markdown() const { return markdown_; }
    // Links with an address go to the renderer from the next setMarkdown on.
    void setLinkRenderer(std::shared_ptr<LinkRenderer> renderer) { linkRenderer_ = std::move(renderer); }

    // The text segment and the code blocks over it, in order (tests, hosts).
    QList<QWidget*> segments() const;

signals:
    void linkActivated(const QUrl& url);

private:
    friend class MarkdownBuilder;
    void build(const QString& markdown, bool fromScratch);
    void placeCodeHeaders();
    void loadImage(const QString& url);
    void openLink(const QUrl& url);

    MarkdownStyle style_;
    QString markdown_;
    std::shared_ptr<LinkRenderer> linkRenderer_;
    QVBoxLayout* column_;
    MarkdownTextSegment* segment_ = nullptr;
    // Where each top-level block of the document begins, and whether it took
    // the block before it (a first block or the one after a box) as its own.
    struct BlockStart {
        int position;
        bool takesBlock;
    };
    std::vector<BlockStart> blockStarts_;
    struct CodeHeader {
        std::size_t block; // the top-level block it belongs to
        QTextFrame* frame;
        class CodeBlockView* view;
    };
    std::vector<CodeHeader> codeBlocks_;
    // Downloaded pictures by address; an entry with a null image failed.
    QHash<QString, QImage> images_;
    QHash<QString, bool> pending_;
};

// One rich-text segment: a read-only, selectable browser as tall as its text.
class MarkdownTextSegment : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownTextSegment(QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void fitHeight();
    // The box of a code block's frame, its header's room included.
    QRectF codeBox(QTextFrame* frame) const;

signals:
    // The document was laid out at a new width or height.
    void laidOut();

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantorel::rich_text
