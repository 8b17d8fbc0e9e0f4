#pragma once

#include "common/theme/palette.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QTextBrowser>
#include <QWidget>
#include <array>
#include <memory>

class QTextCharFormat;
class QTextCursor;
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

// An answer's Markdown shown as a column of segments at its full height:
// rich text (headings, emphasis, strike, inline code, quotes, lists, task
// items, rules, tables, images) and one widget per fenced code block, with a
// header naming its language and a copy icon when it has one. Raw HTML
// shows as text. Web images load from the network with a loading and an
// error box; other image addresses are never read. A link click opens
// http, https and mailto addresses through the URL launcher; others do
// nothing. setMarkdown replaces everything (once per streamed chunk).
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownView(QWidget* parent = nullptr, MarkdownStyle style = {});

    void setMarkdown(const QString& markdown);
    QString markdown() const { return markdown_; }
    // Links with an address go to the renderer from the next setMarkdown on.
    void setLinkRenderer(std::shared_ptr<LinkRenderer> renderer) { linkRenderer_ = std::move(renderer); }

    // The text segments and code blocks, in order (tests, hosts).
    QList<QWidget*> segments() const;

signals:
    void linkActivated(const QUrl& url);

private:
    friend class MarkdownBuilder;
    void loadImage(const QString& url);
    void openLink(const QUrl& url);

    MarkdownStyle style_;
    QString markdown_;
    std::shared_ptr<LinkRenderer> linkRenderer_;
    QVBoxLayout* column_;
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

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantorel::rich_text
