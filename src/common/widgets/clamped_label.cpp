#include "common/widgets/clamped_label.h"

#include "core/text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace vantorel::common {

namespace {

constexpr int kHintWidth = 280;

// A leading part of the text from `from` on that is wider than `width` (or all
// of it): as much as one line can show, without measuring a note's whole text
// for a few words.
QString overfillingPart(const QString& text, qsizetype from, int width, const QFontMetrics& metrics, bool simplified)
{
    for (qsizetype clusters = 128;; clusters *= 2) {
        const qsizetype end = text::graphemesEnd(text, from, clusters);
        const QString part = simplified ? text.mid(from, end - from).simplified() : text.mid(from, end - from);
        if (end == text.size() || metrics.horizontalAdvance(part) > width)
            return part;
    }
}

} // namespace

ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    cache_.reset();
    updateGeometry();
    update();
}

QStringList ClampedLabel::linesFor(int width) const
{
    // Layouts ask for the height at one width again and again, and every paint
    // wants the lines: they are laid out once per text, font and width.
    if (cache_ && cache_->width == width)
        return cache_->lines;
    cache_ = Cache{width, {}};
    QStringList& lines = cache_->lines;
    if (text_.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics metrics(font());
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines_ - 1) {
            // The last line shown takes the rest of the text, cut at the width.
            const QString rest = overfillingPart(text_, line.textStart(), width, metrics, true);
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList ClampedLabel::shownLines() const { return linesFor(width()); }

int ClampedLabel::heightForWidth(int width) const
{
    return int(linesFor(width).size()) * QFontMetrics(font()).lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int natural = metrics.horizontalAdvance(overfillingPart(text_, 0, kHintWidth, metrics, false));
    const int w = std::min(natural, kHintWidth);
    return {w, heightForWidth(std::max(w, 1))};
}

QSize ClampedLabel::minimumSizeHint() const { return {20, text_.isEmpty() ? 0 : QFontMetrics(font()).lineSpacing()}; }

void ClampedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const int spacing = QFontMetrics(font()).lineSpacing();
    int y = 0;
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += spacing;
    }
}

void ClampedLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        cache_.reset();
        updateGeometry();
        update();
    }
}

} // namespace vantorel::common
