/*
 * Colours Python source one text block, that is one line, at a time. highlightBlock walks the line
 * with a single index, and the character found there decides which token is taken: comment,
 * string, decorator, number or word. A branch formats its token and moves the index past it, so
 * the inside of a string is not looked at again. An open triple-quoted string is the one thing
 * that passes from line to line, through the block state that the next line reads first.
 */
#include "features/automation/views/cell_editor/python_highlighter.h"

#include "common/theme/palette.h"

#include <QSet>

namespace vantorel::automation {

namespace {

// Built once, since lookups run for the words of each line. match and case are coloured wherever
// they stand as a word, also when used as plain names.
const QSet<QString>& keywords()
{
    static const QSet<QString> set{
        QStringLiteral("False"),  QStringLiteral("None"),   QStringLiteral("True"),     QStringLiteral("and"),
        QStringLiteral("as"),     QStringLiteral("assert"), QStringLiteral("async"),    QStringLiteral("await"),
        QStringLiteral("break"),  QStringLiteral("class"),  QStringLiteral("continue"), QStringLiteral("def"),
        QStringLiteral("del"),    QStringLiteral("elif"),   QStringLiteral("else"),     QStringLiteral("except"),
        QStringLiteral("finally"), QStringLiteral("for"),   QStringLiteral("from"),     QStringLiteral("global"),
        QStringLiteral("if"),     QStringLiteral("import"), QStringLiteral("in"),       QStringLiteral("is"),
        QStringLiteral("lambda"), QStringLiteral("nonlocal"), QStringLiteral("not"),    QStringLiteral("or"),
        QStringLiteral("pass"),   QStringLiteral("raise"),  QStringLiteral("return"),   QStringLiteral("try"),
        QStringLiteral("while"),  QStringLiteral("with"),   QStringLiteral("yield"),    QStringLiteral("match"),
        QStringLiteral("case")};
    return set;
}

// Also holds self, which is a name by convention and no builtin, so that it gets the same colour.
const QSet<QString>& builtins()
{
    static const QSet<QString> set{
        QStringLiteral("print"), QStringLiteral("len"),   QStringLiteral("range"),   QStringLiteral("str"),
        QStringLiteral("int"),   QStringLiteral("float"), QStringLiteral("list"),    QStringLiteral("dict"),
        QStringLiteral("set"),   QStringLiteral("tuple"), QStringLiteral("bool"),    QStringLiteral("open"),
        QStringLiteral("input"), QStringLiteral("type"),  QStringLiteral("isinstance"), QStringLiteral("enumerate"),
        QStringLiteral("zip"),   QStringLiteral("map"),   QStringLiteral("filter"),  QStringLiteral("sorted"),
        QStringLiteral("sum"),   QStringLiteral("min"),   QStringLiteral("max"),     QStringLiteral("abs"),
        QStringLiteral("any"),   QStringLiteral("all"),   QStringLiteral("super"),   QStringLiteral("self"),
        QStringLiteral("Exception"), QStringLiteral("object"), QStringLiteral("repr"), QStringLiteral("round")};
    return set;
}

QTextCharFormat charFormat(const QColor& color, bool italic = false)
{
    QTextCharFormat f;
    f.setForeground(color);
    f.setFontItalic(italic);
    return f;
}

// Letters and digits are judged by Unicode, so identifiers in other scripts count as whole words
// too.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

} // namespace

QColor PythonHighlighter::keywordColor() { return common::palette::codeKeyword; }
QColor PythonHighlighter::builtinColor() { return common::palette::codeBuiltin; }
QColor PythonHighlighter::stringColor() { return common::palette::codeString; }
QColor PythonHighlighter::commentColor() { return common::palette::codeComment; }
QColor PythonHighlighter::numberColor() { return common::palette::codeNumber; }
QColor PythonHighlighter::decoratorColor() { return common::palette::codeDecorator; }
// Not among the formats below: characters that no branch formats keep the colour of the widget.
QColor PythonHighlighter::textColor() { return common::palette::codeText; }

// The base class attaches itself to the document and calls highlightBlock as the text changes. The
// formats are made once here; comments alone are italic.
PythonHighlighter::PythonHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document), keyword_(charFormat(keywordColor())), builtin_(charFormat(builtinColor())),
      string_(charFormat(stringColor())), comment_(charFormat(commentColor(), true)), number_(charFormat(numberColor())),
      decorator_(charFormat(decoratorColor()))
{
}

// Returns the index just past the closing quotes, which serves as the next scan position. For x"""
// from 0, the match is at 1 and the result is 4.
qsizetype PythonHighlighter::tripleEnd(const QString& text, qsizetype start, QChar quote)
{
    const QString closing(3, quote);
    for (qsizetype i = start; i < text.size(); ++i) {
        // A backslash hides the next character from the search: in a\""" the first quote is
        // skipped, two remain and the result is -1.
        if (text[i] == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        // Near the end of the line mid returns fewer than three characters, which cannot equal the
        // closing quotes.
        if (QStringView(text).mid(i, 3) == closing)
            return i + 3;
    }
    return -1;
}

void PythonHighlighter::highlightBlock(const QString& text)
{
    // Written first, because a block keeps its state from the last pass. Without this, a line
    // whose triple quote was removed would still pass the string on.
    setCurrentBlockState(Plain);
    qsizetype i = 0;
    // The first block has no predecessor and gets -1, which matches neither string state.
    const int carried = previousBlockState();
    if (carried == InTripleSingle || carried == InTripleDouble) {
        const QChar quote = carried == InTripleSingle ? QLatin1Char('\'') : QLatin1Char('"');
        const qsizetype end = tripleEnd(text, 0, quote);
        // The string is still open, so the whole line belongs to it and the same state goes on to
        // the next line, also from an empty line.
        if (end < 0) {
            setFormat(0, int(text.size()), string_);
            setCurrentBlockState(carried);
            return;
        }
        setFormat(0, int(end), string_);
        i = end;
    }
    const qsizetype n = text.size();
    // Where the line's first non-space character stands: only there a decorator begins.
    qsizetype firstWord = 0;
    while (firstWord < n && text[firstWord].isSpace())
        ++firstWord;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('#')) {
            setFormat(int(i), int(n - i), comment_);
            return;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Tested before the single-quote case, which would read """ as an empty string and the
            // start of another.
            if (QStringView(text).mid(i, 3) == QString(3, c)) {
                const qsizetype end = tripleEnd(text, i + 3, c);
                if (end < 0) {
                    setFormat(int(i), int(n - i), string_);
                    setCurrentBlockState(c == QLatin1Char('\'') ? InTripleSingle : InTripleDouble);
                    return;
                }
                setFormat(int(i), int(end - i), string_);
                i = end;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && text[j] != c) {
                if (text[j] == QLatin1Char('\\'))
                    ++j;
                ++j;
            }
            // j stops on the closing quote, or at n or n + 1 if the line ends first, the latter
            // after a final backslash; min keeps the range inside the line. 'ab' gives j = 3 and
            // end = 4.
            const qsizetype end = std::min(n, j + 1);
            setFormat(int(i), int(end - i), string_);
            i = end;
            continue;
        }
        if (c == QLatin1Char('@') && i == firstWord) {
            qsizetype j = i + 1;
            while (j < n && (isWordChar(text[j]) || text[j] == QLatin1Char('.')))
                ++j;
            setFormat(int(i), int(j - i), decorator_);
            i = j;
            continue;
        }
        if (c.isDigit() && (i == 0 || !isWordChar(text[i - 1]))) {
            qsizetype j = i + 1;
            // Letters, dots and underscores are taken along, so 0xFF, 3.14 and 1_000 are one token
            // each. A leading sign is not included.
            while (j < n && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('.') || text[j] == QLatin1Char('_')))
                ++j;
            setFormat(int(i), int(j - i), number_);
            i = j;
            continue;
        }
        if (isWordChar(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordChar(text[j]))
                ++j;
            const QString word = text.mid(i, j - i);
            // A string prefix (f"", r'', b"") belongs to the string that follows.
            if (j < n && (text[j] == QLatin1Char('"') || text[j] == QLatin1Char('\'')) && word.size() <= 2 &&
                QStringLiteral("rRbBfFuU").contains(word[0])) {
                setFormat(int(i), int(j - i), string_);
                // i now stands on the quote, so the next round reads the string itself through the
                // cases above.
                i = j;
                continue;
            }
            // The whole word is compared, so format is not coloured for its first three letters.
            if (keywords().contains(word))
                setFormat(int(i), int(j - i), keyword_);
            else if (builtins().contains(word))
                setFormat(int(i), int(j - i), builtin_);
            i = j;
            continue;
        }
        // Spaces, operators and brackets get no format; this step moves the scan past them.
        ++i;
    }
}

} // namespace vantorel::automation
