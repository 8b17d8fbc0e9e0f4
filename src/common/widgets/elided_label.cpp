/*
 * Shows a cut copy of the text while fullText_ keeps the whole, from which elide() cuts afresh
 * after a change of text, size, font or style.
 */
#include "common/widgets/elided_label.h"

#include <QEvent>
#include <QFontMetrics>

namespace vantorel::common {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    fullText_ = text;
    updateGeometry();
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    // Measured on the full text: a hint taken from the cut one could not ask for the lost width
    // back.
    return {metrics.horizontalAdvance(fullText_) + m.left() + m.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedLabel::elide()
{
    const int room = contentsRect().width() - 2 * margin();
    // Without room there is no width to cut to, so the full text stands until the next change.
    setText(room > 0 ? QFontMetrics(font()).elidedText(fullText_, Qt::ElideRight, room) : fullText_);
}

} // namespace vantorel::common
