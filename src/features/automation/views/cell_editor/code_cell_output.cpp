/*
 * Shows one text for a cell, its error or otherwise its output, and hides itself when neither has
 * visible characters. The panel calls setContent again for each piece of streamed output, so the
 * box remembers the text it shows and compares the new one with it. Text that only grew is
 * appended, other text replaces the body. The copy button takes the remembered text, not the
 * selection.
 */
#include "features/automation/views/cell_editor/code_cell_output.h"

#include "common/theme/app_icons.h"
#include "common/widgets/snack_bar.h"
#include "features/automation/views/automation_style.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace icons = common::icons;

namespace {
// Missing, empty and whitespace-only text count alike, so a lone line break does not open the box.
bool blank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }
} // namespace

EnhancedCodeCellOutput::EnhancedCodeCellOutput(QWidget* parent)
    : QFrame(parent), icon_(new QLabel(this)), title_(new QLabel(this)), body_(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("cellOutput"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("cellOutputHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 4, 4, 4);
    row->addWidget(icon_);
    title_->setObjectName(QStringLiteral("cellOutputTitle"));
    row->addWidget(title_, 1);
    auto* copy = new QToolButton(header);
    copy->setObjectName(QStringLiteral("copyOutput"));
    copy->setToolTip(QStringLiteral("Copy to clipboard"));
    copy->setIcon(icons::icon(icons::material::contentCopy, Qt::white));
    copy->setAutoRaise(true);
    row->addWidget(copy);
    column->addWidget(header);
    body_->setObjectName(QStringLiteral("cellOutputBody"));
    body_->setReadOnly(true);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    body_->setFont(mono);
    body_->setFrameShape(QFrame::NoFrame);
    // The same limit caps the height in setContent; longer text scrolls inside the body.
    body_->setMaximumHeight(style::outputMaxHeight - 32);
    column->addWidget(body_);
    connect(copy, &QToolButton::clicked, this, [this] {
        QApplication::clipboard()->setText(shown_);
        common::showSnackBar(this, QStringLiteral("Copied to clipboard"), std::chrono::milliseconds(1000));
    });
    // A new cell has no result, so the box stays hidden until setContent gets text.
    hide();
}

QString EnhancedCodeCellOutput::titleText() const { return title_->text(); }

void EnhancedCodeCellOutput::setContent(const std::optional<QString>& output, const std::optional<QString>& error,
                                        int cellNumber)
{
    const bool hasError = !blank(error);
    const bool hasOutput = !blank(output);
    if (!hasError && !hasOutput) {
        // The body keeps its old text while hidden. With the remembered text empty, the next
        // result can't be taken for a continuation of it and is set in full.
        shown_.clear();
        hide();
        return;
    }
    // An error wins over output when both exist. The old text is kept for the growth test below.
    const QString previous = std::exchange(shown_, hasError ? *error : *output);
    const QColor accent = hasError ? style::red : style::green;
    setStyleSheet(QStringLiteral("QFrame#cellOutput { background: %4; border: 1px solid %1; border-radius: 6px; }"
                                 "QWidget#cellOutputHeader { background: %2; }"
                                 "QLabel#cellOutputTitle { color: white; font-weight: 600; }"
                                 "QPlainTextEdit { background: transparent; color: %3; }")
                      .arg(style::css(accent), style::css(accent, 0.25),
                           style::css(hasError ? style::outputErrorText : QColor(Qt::white)),
                           style::css(style::outputBackground)));
    icons::setLabelIcon(icon_, hasError ? icons::material::errorOutline : icons::material::checkCircle, 16, accent);
    title_->setText(QStringLiteral("Cell %1 %2").arg(cellNumber).arg(hasError ? QStringLiteral("Error")
                                                                               : QStringLiteral("Output")));
    // Example: "a\n" followed by "a\nb\n" inserts just "b\n" at the end. A switch from output to
    // error normally fails the prefix test and resets the body.
    if (!previous.isEmpty() && shown_.size() > previous.size() && shown_.startsWith(previous)) {
        // Streamed output grows at its end: only the new text is laid out.
        QTextCursor end(body_->document());
        end.movePosition(QTextCursor::End);
        // A separate cursor does the insert, so the reader's own cursor is not moved to the end.
        end.insertText(shown_.mid(previous.size()));
    } else if (previous != shown_ || body_->document()->isEmpty()) {
        body_->setPlainText(shown_);
    }
    const int lines = int(body_->document()->blockCount());
    // Height follows the line count: 3 lines at a spacing of 15 pixels give 12 + 45 = 57, up to
    // the limit.
    body_->setFixedHeight(std::min(style::outputMaxHeight - 32, 12 + lines * body_->fontMetrics().lineSpacing()));
    show();
}

} // namespace vantorel::automation
