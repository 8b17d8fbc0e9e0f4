#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace vantorel::automation {

// Python in the Atom One Dark colours: keywords, builtins, strings (triple
// quotes carried across lines by the block state), comments, numbers and
// decorators. Each line is scanned once, left to right.
class PythonHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit PythonHighlighter(QTextDocument* document);

    // The colours, for the editor's palette and for tests.
    static QColor keywordColor();
    static QColor builtinColor();
    static QColor stringColor();
    static QColor commentColor();
    static QColor numberColor();
    static QColor decoratorColor();
    static QColor textColor();

protected:
    void highlightBlock(const QString& text) override;

private:
    enum State { Plain = 0, InTripleSingle = 1, InTripleDouble = 2 };
    // From `start` inside a triple-quoted string: where it ends (-1: not on this line).
    static qsizetype tripleEnd(const QString& text, qsizetype start, QChar quote);

    QTextCharFormat keyword_, builtin_, string_, comment_, number_, decorator_;
};

} // namespace vantorel::automation
