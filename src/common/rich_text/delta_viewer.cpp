/*
 * Shows a Delta in a read-only QTextEdit whose height follows its content. setContent() loads the
 * Delta into the bridge's document, and the embed handler registered with the document's layout
 * sizes and paints the embeds in it. Text output runs the other way: a range is read back from the
 * bridge as a Delta, and the renderers supply the words for its embeds. The mouse handlers find an
 * embed by a layout hit test and then ask the first renderer of its type.
 */
#include "common/rich_text/delta_viewer.h"

#include "common/rich_text/embed_views.h"
#include "common/rich_text/emoji_highlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace vantorel::rich_text {

DeltaViewer::DeltaViewer(QWidget* parent, ViewerStyle style)
    : QTextEdit(parent), style_(std::move(style)), bridge_(document())
{
    setObjectName(QStringLiteral("deltaViewer"));
    setReadOnly(true);
    // Comes after setReadOnly(), which replaces the interaction flags and would drop keyboard
    // selection.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    QFont font = this->font();
    font.setPixelSize(style_.fontSize);
    document()->setDefaultFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, style_.text);
    palette.setColor(QPalette::Base, style_.background);
    setPalette(palette);
    embeds_ = new EmbedObjectHandler(bridge_, this);
    document()->documentLayout()->registerHandler(DeltaTextDocument::EmbedObjectType, embeds_);
    new EmojiHighlighter(document());
    // Without tracking, moves arrive only while a button is held and the cursor would not change
    // on hover.
    viewport()->setMouseTracking(true);
}

DeltaViewer::~DeltaViewer()
{
    // The handler is a child of this widget, so it is deleted after bridge_, to which it holds a
    // reference. Unregistering while both still exist keeps the layout from calling it during
    // teardown.
    document()->documentLayout()->unregisterHandler(DeltaTextDocument::EmbedObjectType, embeds_);
}

void DeltaViewer::setRenderers(std::vector<std::shared_ptr<ViewerEmbedRenderer>> renderers)
{
    renderers_ = std::move(renderers);
    embeds_->setViews({renderers_.begin(), renderers_.end()});
    // A picture that arrives is drawn at once.
    for (const auto& renderer : renderers_)
        if (auto* image = dynamic_cast<ViewerImageRenderer*>(renderer.get()))
            connect(image->loader(), &ViewerImageLoader::changed, viewport(), qOverload<>(&QWidget::update),
                    Qt::UniqueConnection);
    // An embed's size comes from its renderer, so a new set means the whole text must be laid out
    // again.
    document()->markContentsDirty(0, document()->characterCount());
}

void DeltaViewer::setContent(const Delta& content)
{
    bridge_.load(content);
    // Merged into the blocks just loaded, so it is repeated on each load. Proportional height is a
    // percentage: 1.5 becomes 150.
    if (style_.lineHeight != 1.0) {
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        QTextBlockFormat spacing;
        spacing.setLineHeight(style_.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        all.mergeBlockFormat(spacing);
    }
    fitHeight();
}

void DeltaViewer::setMaxHeight(int maxHeight)
{
    maxHeight_ = maxHeight;
    fitHeight();
}

void DeltaViewer::fitHeight()
{
    document()->setTextWidth(viewport()->width());
    const int content = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    const int height = maxHeight_ > 0 ? std::min(content, maxHeight_) : content;
    setVerticalScrollBarPolicy(maxHeight_ > 0 && content > maxHeight_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // A changed height comes back here through resizeEvent(); the comparison ends that loop once
    // the height fits. With maxHeight_ 200, content of 350 gives 200 and a scroll bar, content of
    // 120 gives 120 and none.
    if (height != this->height())
        setFixedHeight(height);
}

void DeltaViewer::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

QString DeltaViewer::render(const Delta& slice) const
{
    return slice.plainText([this](const DeltaOp& op) {
        EmbedContext c;
        c.type = op.embedType();
        c.value = op.embedValue();
        c.attributes = op.attributes;
        for (const auto& renderer : renderers_)
            if (renderer->type() == c.type)
                return renderer->plainText(c);
        // An embed without a renderer adds nothing to the text.
        return QString();
    });
}

QString DeltaViewer::plainText() const
{
    return render(bridge_.read());
}

QString DeltaViewer::plainText(qsizetype from, qsizetype to) const
{
    return render(bridge_.read(from, to));
}

QMimeData* DeltaViewer::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    const QTextCursor c = textCursor();
    data->setText(plainText(c.selectionStart(), c.selectionEnd()));
    return data;
}

ViewerEmbedRenderer* DeltaViewer::rendererAt(const QPoint& viewportPoint, EmbedContext* context) const
{
    // The layout works in document coordinates, hence the scroll offsets. An exact hit test gives
    // -1 off the text, which embedAt() answers with no embed.
    const int position = document()->documentLayout()->hitTest(
        viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), Qt::ExactHit);
    const std::optional<EmbedContext> c = embeds_->embedAt(document(), position);
    if (!c)
        return nullptr;
    for (const auto& renderer : renderers_) {
        if (renderer->type() == c->type) {
            if (context)
                *context = *c;
            return renderer.get();
        }
    }
    return nullptr;
}

void DeltaViewer::mousePressEvent(QMouseEvent* event)
{
    EmbedContext c;
    if (event->button() == Qt::LeftButton) {
        if (ViewerEmbedRenderer* renderer = rendererAt(event->position().toPoint(), &c); renderer && renderer->clickable()) {
            // Acts on the press and keeps it from QTextEdit, so no selection starts on a clickable
            // embed.
            renderer->click(c);
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void DeltaViewer::mouseMoveEvent(QMouseEvent* event)
{
    ViewerEmbedRenderer* renderer = rendererAt(event->position().toPoint(), nullptr);
    viewport()->setCursor(renderer ? renderer->cursor() : Qt::IBeamCursor);
    QTextEdit::mouseMoveEvent(event);
}

} // namespace vantorel::rich_text
