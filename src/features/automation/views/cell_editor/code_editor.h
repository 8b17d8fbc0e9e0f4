#pragma once

#include <QPlainTextEdit>

namespace vantorel::automation {

class PythonHighlighter;

// The code field of a cell: Python highlighting on #1E1E1E, a line-number
// gutter, Fira Code 13 px (a monospace face where it is missing), four
// spaces for Tab, its height following the text within 120..1000 pixels.
class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(const QString& code, QWidget* parent = nullptr);

    int gutterWidth() const;
    void paintGutter(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitHeight();
    void updateGutter(const QRect& rect, int dy);

    QWidget* gutter_;
    PythonHighlighter* highlighter_;
};

} // namespace vantorel::automation
