#pragma once

#include <QFrame>
#include <QString>

class QPlainTextEdit;

namespace vantorel::rich_text {

// A fenced code block of an answer: with a language, a header with its
// name and a copy icon ("복사하기") that puts the code on the clipboard;
// below it the code in a monospace face, coloured by CodeHighlighter,
// selectable, as tall as its lines.
class CodeBlockView : public QFrame {
    Q_OBJECT
public:
    CodeBlockView(const QString& language, const QString& code, QWidget* parent = nullptr);

    QString code() const { return code_; }
    QString language() const { return language_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void copy();

    QString language_;
    QString code_;
    QPlainTextEdit* body_;
    QWidget* header_ = nullptr;
};

} // namespace vantorel::rich_text
