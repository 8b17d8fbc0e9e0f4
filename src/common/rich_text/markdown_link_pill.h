#pragma once

#include "common/rich_text/markdown_view.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTextObjectInterface>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

namespace vantorel::rich_text {

// Links of assistant answers as compact pills: a link icon and a short label
// (usually the site's name) on a rounded background; a click opens the link.
class MarkdownLinkPill {
public:
    MarkdownLinkPill() = delete;

    struct Style {
        QColor background;
        QColor foreground;
        QFont labelFont; // the label's face; drawn in the foreground colour
        // What a click does with the address; handleTap when not given.
        std::function<void(const QString& address)> onTap = {};
    };

    // The renderer a Markdown view draws its links with: every link with an
    // address becomes a pill labelled by buildLinkLabel whose click calls
    // handleTap with `context` (the command screen passes white at 16 %
    // opacity, white and a white semi-bold face). With `onTap` a click calls
    // it instead, for hosts that open addresses their own way.
    static std::shared_ptr<LinkRenderer> buildGenerator(QWidget* context, const QColor& background,
                                                        const QColor& foreground, const QFont& labelFont,
                                                        std::function<void(const QString& address)> onTap = {});

    // The pill's label: the link text, or the site's name when the text is an
    // address itself (or empty, or the site's name in another case); at most 32
    // characters. A leading link emoji of the text is left out.
    static QString buildLinkLabel(const QString& address, const QString& linkText);
    static bool isUrlLike(const QString& text);
    // The site's name: the host without "www." and without its top-level
    // labels ("paper" for news.paper.co.uk); the address when it has no host
    // or does not decode.
    static QString extractDomain(const QString& address);
    // The host part of a link text: decoded, without scheme, "www." and path.
    static QString sanitizeLinkText(const QString& text);
    // Opens the address when it is an http, https or mailto one; otherwise
    // the context's snack bar says "Could not launch <address>" (or "Invalid
    // URL: <address>" for one that does not decode or open).
    static void handleTap(QWidget* context, const QString& address);

    static constexpr int maxWidth = 240;
    static constexpr int maxLabelLength = 32;

private:
    static QString truncateLabel(const QString& label);
};

// The pills of one text segment: drawn as inline objects of its document,
// hovered, pressed and clicked through its viewport.
class LinkPillObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int objectType = QTextFormat::UserObject + 7;

    LinkPillObject(MarkdownTextSegment* segment, QWidget* context, MarkdownLinkPill::Style style);

    // The pill of a link at the cursor, followed by one blank.
    void insert(QTextCursor& cursor, const QString& href, const QString& label, const QTextCharFormat& around);

    struct Pill {
        QString href;
        QString label;
        QRectF rect; // where it was last drawn, in document coordinates
    };
    QList<Pill> pills() const;

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int pillAt(const QPoint& viewportPoint) const; // document position, -1 for none
    void setHovered(int position);

    MarkdownTextSegment* segment_;
    QPointer<QWidget> context_;
    MarkdownLinkPill::Style style_;
    QHash<int, Pill> drawn_;
    int hovered_ = -1;
    int pressed_ = -1;
};

} // namespace vantorel::rich_text
