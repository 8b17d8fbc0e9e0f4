#include "core/async/text_pacer.h"

#include "core/text.h"

namespace vantorel::async {

void TextPacer::append(const QString& text)
{
    // What was handed out goes once it is the larger part: amortised linear.
    if (offset_ > 0 && offset_ >= pending_.size() / 2) {
        pending_.remove(0, offset_);
        offset_ = 0;
    }
    pending_ += text;
}

QString TextPacer::take()
{
    const qsizetype end = text::graphemesEnd(pending_, offset_, perPiece_);
    QString piece = pending_.mid(offset_, end - offset_);
    offset_ = end;
    if (offset_ == pending_.size())
        clear();
    return piece;
}

void TextPacer::clear()
{
    pending_.clear();
    offset_ = 0;
}

} // namespace vantorel::async
