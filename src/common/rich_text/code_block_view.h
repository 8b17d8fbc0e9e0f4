#pragma once

#include <QFrame>
#include <QString>

class QPainter;
class QRectF;

namespace vantorel::rich_text {

// A fenced code block of an answer, over the box the Markdown view's
// document draws for it (the code itself is text of that document, in a
// monospace face coloured by CodeHighlighter): with a language, a header
// band with its name and a copy icon ("복사하기") that puts the code on the
// clipboard; without one, nothing shows.
class CodeBlockView : public QFrame {
    Q_OBJECT
public:
    static constexpr int headerHeight = 30;

    CodeBlockView(const QString& language, const QString& code, QWidget* parent = nullptr);

    QString code() const { return code_; }
    QString language() const { return language_; }
    // Lays itself over the top of the block's box (viewport coordinates).
    void placeOver(const QRectF& box);
    // The box of a code block of an answer: drawn behind its text.
    static void paintBox(QPainter& painter, const QRectF& box);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void copy();

    QString language_;
    QString code_;
    QWidget* header_ = nullptr;
};

} // namespace vantorel::rich_text
