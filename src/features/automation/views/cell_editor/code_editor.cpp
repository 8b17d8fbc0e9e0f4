/*
 * A plain text editor for Python code that draws its own line numbers and grows with its text. The
 * gutter is a child widget without logic: it asks the editor for its width and hands its paint
 * events back to it. A change in the number of lines updates both the left margin that makes room
 * for the gutter and the fixed height. Scrolling and repainting of the text reach the gutter
 * through updateRequest.
 */
#include "features/automation/views/cell_editor/code_editor.h"

#include "features/automation/views/automation_style.h"
#include "features/automation/views/cell_editor/python_highlighter.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

namespace vantorel::automation {

namespace {

class Gutter : public QWidget {
public:
    explicit Gutter(CodeEditor* editor) : QWidget(editor), editor_(editor) {}
    QSize sizeHint() const override { return {editor_->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { editor_->paintGutter(event); }

private:
    CodeEditor* editor_;
};

QFont codeFont()
{
    QFont font(QStringLiteral("Fira Code"));
    // The family is looked up first, because Qt would otherwise substitute a face that need not be
    // monospace.
    if (!QFontDatabase::families().contains(font.family()))
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(style::editorFontPx);
    return font;
}

} // namespace

CodeEditor::CodeEditor(const QString& code, QWidget* parent)
    : QPlainTextEdit(parent), gutter_(new Gutter(this)), highlighter_(new PythonHighlighter(document()))
{
    setFont(codeFont());
    setTabChangesFocus(false);
    // Without wrapping a block is one line on screen, which lets fitHeight count blocks as lines.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; "
                                 "selection-background-color: %3; }")
                      .arg(style::editorBackground.name(), PythonHighlighter::textColor().name(),
                           style::editorSelection.name()));
    setPlainText(code);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] {
        setViewportMargins(gutterWidth(), 0, 0, 0);
        fitHeight();
    });
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateGutter);
    // The text was set before the signal was connected, so the first margin and height are set by
    // hand.
    setViewportMargins(gutterWidth(), 0, 0, 0);
    fitHeight();
}

int CodeEditor::gutterWidth() const
{
    const int digits = int(QString::number(std::max(1, blockCount())).size());
    return 16 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(2, digits);
}

void CodeEditor::fitHeight()
{
    // Line height 1.4 of the font, as the text needs it, within the bounds.
    const int lines = std::max(1, blockCount());
    // Ten lines at a spacing of 16 with a margin of 4 want 160 + 8 + 12 = 180 pixels.
    const int wanted = int(lines * fontMetrics().lineSpacing() + 2 * document()->documentMargin() + 12);
    setFixedHeight(std::clamp(wanted, style::editorMinHeight, style::editorMaxHeight));
}

void CodeEditor::updateGutter(const QRect& rect, int dy)
{
    // A scroll moves the painted numbers along; otherwise only the changed strip is repainted.
    if (dy)
        gutter_->scroll(0, dy);
    else
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
}

void CodeEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), gutterWidth(), area.height()));
}

void CodeEditor::paintGutter(QPaintEvent* event)
{
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), style::editorBackground);
    painter.setPen(PythonHighlighter::commentColor());
    painter.setFont(font());
    // Starts at the first visible block and stops below the damaged area, so the cost does not
    // grow with the document.
    QTextBlock block = firstVisibleBlock();
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = int(blockBoundingRect(block).height());
        if (block.isVisible())
            painter.drawText(0, top, gutter_->width() - 8, fontMetrics().height(), Qt::AlignRight | Qt::AlignTop,
                             QString::number(block.blockNumber() + 1));
        top += height;
        block = block.next();
    }
}

void CodeEditor::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Tab is replaced; it also overwrites a selection.
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        insertPlainText(QStringLiteral("    "));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace vantorel::automation
