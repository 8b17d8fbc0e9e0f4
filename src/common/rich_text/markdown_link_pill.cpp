/*
 * Draws Markdown links as rounded pills with an icon and a short label, and opens them on a click.
 * The renderer's attach() puts a LinkPillObject on the segment's document; after that, render()
 * works out a label and has that object insert one placeholder character carrying label and
 * address in its format. The layout then calls back to measure and paint it. Painting records each
 * pill's place in drawn_, and the viewport's event filter looks there to find the pill under the
 * mouse. A completed click goes to the onTap callback if there is one, otherwise to handleTap().
 */
#include "common/rich_text/markdown_link_pill.h"

#include "common/services/external_link.h"
#include "common/services/snack_bar_host.h"
#include "common/theme/app_icons.h"
#include "core/error.h"
#include "platform/url_launcher/link_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace vantorel::rich_text {

namespace {

// The pill's measures.
constexpr qreal kPadX = 12;
constexpr qreal kPadY = 6;
// The margins belong to the size reserved in the line but not to the painted or clickable pill.
constexpr qreal kMarginRight = 6;
constexpr qreal kMarginBottom = 2;
constexpr int kIconSize = 14;
constexpr qreal kIconGap = 6;
constexpr qreal kHoverAlpha = 0.08;   // added to the background's opacity on hover
constexpr qreal kPressedAlpha = 0.16; // and while pressed
constexpr std::chrono::milliseconds kSnackBarDuration{4000};

// Keys under which insert() stores a pill's data in its character format; measuring, painting and
// pills() read them back. They must not clash with other user properties in the same document.
constexpr int kLabelProperty = QTextFormat::UserProperty + 40;
constexpr int kHrefProperty = QTextFormat::UserProperty + 41;

bool startsWithNoCase(const QString& text, QLatin1String prefix) { return text.startsWith(prefix, Qt::CaseInsensitive); }

QString withoutScheme(QString text)
{
    for (const QLatin1String prefix : {QLatin1String("//"), QLatin1String("http://"), QLatin1String("https://")}) {
        if (startsWithNoCase(text, prefix)) {
            text.remove(0, prefix.size());
            break;
        }
    }
    if (startsWithNoCase(text, QLatin1String("www.")))
        text.remove(0, 4);
    return text;
}

QColor raised(QColor color, qreal extra)
{
    // Adds to the opacity and stops at fully opaque: a background at 0.10 becomes 0.18 on hover
    // and 0.26 while pressed.
    color.setAlphaF(std::min(1.0, color.alphaF() + extra));
    return color;
}

class PillRenderer : public LinkRenderer {
public:
    PillRenderer(QWidget* context, MarkdownLinkPill::Style style) : context_(context), style_(std::move(style)) {}

    void attach(MarkdownTextSegment* segment) override
    {
        // The object becomes a child of the document, which deletes it and where render() looks it
        // up. attach() therefore has to run before links are rendered into that document.
        auto* pills = new LinkPillObject(segment, context_, style_);
        segment->document()->documentLayout()->registerHandler(LinkPillObject::objectType, pills);
    }

    void render(QTextCursor& cursor, const QString& href, const QString& text, const QTextCharFormat& format) override
    {
        const QString label = MarkdownLinkPill::buildLinkLabel(href, text).trimmed();
        QTextCharFormat plain = format;
        // The pill handles its own clicks, so neither it nor the text around it keeps the anchor.
        plain.setAnchor(false);
        plain.setAnchorHref(QString());
        // Happens for instance with no address and the text "/x", which is cut to nothing; the raw
        // text is then written as ordinary text.
        if (label.isEmpty()) {
            cursor.insertText(text.isEmpty() ? href : text, plain);
            return;
        }
        auto* pills = cursor.document()->findChild<LinkPillObject*>();
        if (pills)
            pills->insert(cursor, href, label, plain);
    }

private:
    QPointer<QWidget> context_;
    MarkdownLinkPill::Style style_;
};

} // namespace

std::shared_ptr<LinkRenderer> MarkdownLinkPill::buildGenerator(QWidget* context, const QColor& background,
                                                               const QColor& foreground, const QFont& labelFont,
                                                               std::function<void(const QString& address)> onTap)
{
    return std::make_shared<PillRenderer>(context, Style{background, foreground, labelFont, std::move(onTap)});
}

QString MarkdownLinkPill::buildLinkLabel(const QString& address, const QString& rawText)
{
    // A citation marks its link text with the link emoji; the pill draws its own icon.
    static const QString linkEmoji = QStringLiteral("🔗");
    const QString linkText = rawText.startsWith(linkEmoji) ? rawText.mid(linkEmoji.size()).trimmed() : rawText;
    const QString text = sanitizeLinkText(linkText);
    const QString site = extractDomain(address);
    QString label;
    // Link text that is itself an address, or has nothing left after cutting, gives way to the
    // site's name. Other text is kept, except that text equal to the name but for case takes the
    // name's spelling: "Example" on docs.example.org shows "example".
    if (isUrlLike(linkText) || text.isEmpty())
        label = site.isEmpty() ? sanitizeLinkText(address) : site;
    else if (!site.isEmpty() && text.compare(site, Qt::CaseInsensitive) == 0)
        label = site;
    else
        label = text;
    return truncateLabel(label);
}

QString MarkdownLinkPill::truncateLabel(const QString& label)
{
    if (label.size() <= maxLabelLength)
        return label;
    // The ellipsis takes one place, so a cut label is exactly maxLabelLength UTF-16 units long.
    return label.left(maxLabelLength - 1) + QChar(0x2026);
}

bool MarkdownLinkPill::isUrlLike(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (startsWithNoCase(t, QLatin1String("//")) || startsWithNoCase(t, QLatin1String("http://"))
        || startsWithNoCase(t, QLatin1String("https://")) || startsWithNoCase(t, QLatin1String("www.")))
        return true;
    // Catches other schemes too, as long as the address names a host.
    const QUrl url(t, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        return true;
    // What remains counts as an address if it has a dot and no space or tab: "notes.txt" does,
    // "version 1.2" does not.
    if (t.contains(u' ') || t.contains(u'\t'))
        return false;
    return t.contains(u'.');
}

QString MarkdownLinkPill::sanitizeLinkText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Text that cannot be decoded is used as it stands. Decoding comes before the cut, so an
    // escaped slash ends the text like a plain one: "a%2Fb" gives "a".
    const QString rest = withoutScheme(platform::percentDecoded(trimmed).value_or(trimmed));
    qsizetype end = rest.size();
    for (const QChar stop : {u'/', u'#', u'?'}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0)
            end = std::min(end, at);
    }
    // Cuts at whichever of the three marks comes first; without one the whole text stays.
    return rest.left(end);
}

QString MarkdownLinkPill::extractDomain(const QString& address)
{
    if (address.isEmpty())
        return address;
    const std::optional<QString> decoded = platform::percentDecoded(address);
    // An address that cannot be decoded or parsed is returned unchanged, and one that parses but
    // has no host is returned decoded, so the result is empty only if there was nothing to show.
    if (!decoded)
        return address;
    const QUrl url(*decoded, QUrl::TolerantMode);
    if (!url.isValid())
        return address;
    QString host = url.host().toLower();
    if (host.isEmpty())
        return *decoded;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    // Two labels or fewer stay whole, so example.org keeps its ending, while docs.example.org is
    // reduced to "example". Beyond this check there are at least three labels, which makes the
    // third from the end exist.
    const QStringList labels = host.split(u'.');
    if (labels.size() <= 2)
        return host;
    const QString& last = labels.at(labels.size() - 1);
    const QString& second = labels.at(labels.size() - 2);
    // A country code under a short second level (co.uk, com.au) or a short
    // second level under a three-letter one: the name stands before both.
    if ((last.size() <= 2 && second.size() <= 3) || (last.size() == 3 && second.size() <= 2))
        return labels.at(labels.size() - 3);
    return second;
}

void MarkdownLinkPill::handleTap(QWidget* context, const QString& address)
{
    if (address.isEmpty())
        return;
    common::SnackBarHost* host = common::findSnackBarHost(context);
    // Without a snack bar host the message is dropped.
    const auto tell = [host](const QString& message) {
        if (host)
            host->showSnackBar(message, kSnackBarDuration);
    };
    // The decoded text is what the user is told; the address opens as written,
    // since decoding it would turn escapes such as %26 or %2B into the
    // delimiters they stand for and open another page.
    const std::optional<QString> decoded = platform::percentDecoded(address);
    const QUrl url(address, QUrl::TolerantMode);
    // Decoding has to succeed as well, since the launcher is given the decoded text along with the
    // address.
    if (!decoded || !url.isValid() || url.isEmpty()) {
        tell(QStringLiteral("Invalid URL: ") + address);
        return;
    }
    try {
        common::launchExternalUrl(url, *decoded);
    } catch (const Error& e) {
        // An Error coded "launch" is shown in its own words; one with another code is reported as
        // an invalid address.
        tell(e.code() == QLatin1String("launch") ? e.message() : QStringLiteral("Invalid URL: ") + address);
    }
}

LinkPillObject::LinkPillObject(MarkdownTextSegment* segment, QWidget* context, MarkdownLinkPill::Style style)
    : QObject(segment->document()), segment_(segment), context_(context), style_(std::move(style))
{
    setObjectName(QStringLiteral("linkPills"));
    // Tracking makes moves arrive with no button held, which hovering needs; the filter sees mouse
    // events before the segment does.
    segment->viewport()->setMouseTracking(true);
    segment->viewport()->installEventFilter(this);
}

void LinkPillObject::insert(QTextCursor& cursor, const QString& href, const QString& label, const QTextCharFormat& around)
{
    QTextCharFormat f = around;
    f.setObjectType(objectType);
    f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    f.setProperty(kLabelProperty, label);
    f.setProperty(kHrefProperty, href);
    // One character stands for the whole pill, so to the cursor and the layout it is a single
    // unit.
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
    // The space has the surrounding format, so text inserted next without a format of its own does
    // not inherit the pill's object type.
    cursor.insertText(QStringLiteral(" "), around);
}

QList<LinkPillObject::Pill> LinkPillObject::pills() const
{
    QList<Pill> out;
    for (QTextBlock block = segment_->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (f.objectType() != objectType)
                continue;
            for (int i = 0; i < fragment.length(); ++i) {
                const int position = fragment.position() + i;
                // The rectangle is empty for a pill that has not been painted yet.
                out.append({f.stringProperty(kHrefProperty), f.stringProperty(kLabelProperty),
                            drawn_.value(position).rect});
            }
        }
    }
    return out;
}

QSizeF LinkPillObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const QFontMetricsF metrics(style_.labelFont);
    // A label 100 px wide in a font 16 px high gives 14 + 6 + 100 = 120 of content, a pill of 144
    // by 28 and, with the margins, a reserved 150 by 30, provided maxWidth allows 144.
    const qreal content = kIconSize + kIconGap + metrics.horizontalAdvance(format.stringProperty(kLabelProperty));
    const qreal width = std::min<qreal>(MarkdownLinkPill::maxWidth, content + 2 * kPadX);
    const qreal height = std::max<qreal>(kIconSize, metrics.height()) + 2 * kPadY;
    return {width + kMarginRight, height + kMarginBottom};
}

void LinkPillObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int position, const QTextFormat& format)
{
    const QRectF pill = rect.adjusted(0, 0, -kMarginRight, -kMarginBottom);
    const QString label = format.stringProperty(kLabelProperty);
    // Recorded in document coordinates at each painting, replacing the earlier entry for this
    // position; pillAt() adds the scroll offsets to match.
    drawn_.insert(position, {format.stringProperty(kHrefProperty), label, pill});

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Pressed is tested first, since a pressed pill is normally hovered as well.
    const QColor fill = position == pressed_ ? raised(style_.background, kPressedAlpha)
                        : position == hovered_ ? raised(style_.background, kHoverAlpha)
                                               : style_.background;
    QPainterPath shape;
    shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter->fillPath(shape, fill);

    const qreal dpr = segment_->devicePixelRatioF();
    const QRectF icon(pill.left() + kPadX, pill.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    painter->drawPixmap(icon.topLeft(), common::icons::pixmap(common::icons::material::link, kIconSize, style_.foreground, dpr));

    // Uses up what intrinsicSize() set aside: in a 144 px pill starting at 0 the icon spans 12 to
    // 26 and the text gets 32 to 132, 100 px. Only a pill held to maxWidth has less room than its
    // label needs, and then the label is elided.
    const QRectF text(icon.right() + kIconGap, pill.top(), pill.right() - kPadX - icon.right() - kIconGap, pill.height());
    painter->setFont(style_.labelFont);
    painter->setPen(style_.foreground);
    const QString shown = QFontMetricsF(style_.labelFont).elidedText(label, Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

int LinkPillObject::pillAt(const QPoint& viewportPoint) const
{
    const QPointF point = QPointF(viewportPoint)
                          + QPointF(segment_->horizontalScrollBar()->value(), segment_->verticalScrollBar()->value());
    // Only the pills painted since the text was last laid out are where they
    // were drawn: the layout has to put a pill under the point too (a cursor
    // position at its left or right edge), or a stale place would open it.
    const int hit = segment_->document()->documentLayout()->hitTest(point, Qt::ExactHit);
    // Over a pill's right half the hit test gives the position after it: for a pill at 7 that is
    // 8, so the one before is tried too. A miss of -1 finds nothing, as no pill has a negative
    // position.
    for (const int position : {hit, hit - 1}) {
        const auto it = drawn_.constFind(position);
        if (it != drawn_.cend() && it->rect.contains(point))
            return position;
    }
    return -1;
}

void LinkPillObject::setHovered(int position)
{
    // Moves within the same pill end here, which spares a repaint for each of them.
    if (position == hovered_)
        return;
    hovered_ = position;
    if (position >= 0)
        segment_->viewport()->setCursor(Qt::PointingHandCursor);
    else
        segment_->viewport()->unsetCursor();
    segment_->viewport()->update();
}

bool LinkPillObject::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != segment_->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const int at = pillAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        setHovered(at);
        // Returning true keeps the move from the text edit. That also holds while a pill is
        // pressed, so dragging off it does not select text.
        return at >= 0 || pressed_ >= 0;
    }
    case QEvent::Leave:
        setHovered(-1);
        return false;
    case QEvent::MouseButtonPress:
    // The second press of a double click arrives as its own event type; treating it as a press
    // keeps the text edit from selecting a word.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int at = pillAt(mouse->position().toPoint());
        if (at < 0 || mouse->button() != Qt::LeftButton)
            return false;
        pressed_ = at;
        segment_->viewport()->update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (pressed_ < 0)
            return false;
        const int at = pillAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Cleared before the tap is handled, so events delivered while the callback runs find no
        // pill held.
        const int was = std::exchange(pressed_, -1);
        segment_->viewport()->update();
        // Releasing anywhere but on the pill that was pressed cancels the click.
        if (at == was) {
            const QString href = drawn_.value(at).href;
            if (style_.onTap)
                style_.onTap(href);
            else
                MarkdownLinkPill::handleTap(context_ ? context_.data() : segment_, href);
        }
        // The press was kept from the text edit, so its release is too, even when the click was
        // cancelled.
        return true;
    }
    default:
        return false;
    }
}

} // namespace vantorel::rich_text
