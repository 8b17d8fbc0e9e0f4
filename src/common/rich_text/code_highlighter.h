#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <vector>

namespace vantorel::rich_text {

// Colours a code block of an answer by its language's keywords, strings,
// comments and numbers: python, javascript/typescript, json, shell, c/c++,
// java, sql, html/xml, css and yaml by name or common alias; any other
// name (or none) gets a generic set of strings, numbers and comments.
class CodeHighlighter : public QSyntaxHighlighter {
public:
    CodeHighlighter(const QString& language, QTextDocument* document);

    // The language set a fence name selects ("py" → "python"); "" for the generic one.
    static QString languageFor(const QString& fenceName);

protected:
    void highlightBlock(const QString& text) override;

private:
    struct Rule {
        QRegularExpression pattern;
        QTextCharFormat format;
    };
    std::vector<Rule> rules_;
    QString blockStart_; // a comment that spans lines: "/*", "<!--"
    QString blockEnd_;
    QTextCharFormat commentFormat_;
};

} // namespace vantorel::rich_text
