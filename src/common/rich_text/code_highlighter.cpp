/*
 * Colours code by regular expressions chosen from a language table. The constructor turns a fence
 * name into a table entry and builds an ordered list of rules from it; highlightBlock then applies
 * them to one line at a time. Where matches overlap the later rule wins, so the order of the
 * pushes is part of the result. Comments that span lines are handled after the rules, by start and
 * end markers and the state of the previous line.
 */
#include "common/rich_text/code_highlighter.h"

#include "common/theme/palette.h"

#include <QHash>

namespace vantorel::rich_text {

namespace {

// The highlighter replaces a character's format instead of merging it, so each format must be
// complete in itself: a later plain rule also takes away an earlier bold.
QTextCharFormat colour(const QColor& ink, bool bold = false, bool italic = false)
{
    QTextCharFormat f;
    f.setForeground(ink);
    if (bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    return f;
}

// A default-made Language, with no keywords, no comment pattern and both flags off, stands for an
// unknown language, and the constructor relies on that.
struct Language {
    QStringList keywords;
    QString lineComment; // a regular expression
    bool cBlockComments = false;
    bool markup = false;
};

// Keys must be lower case, since languageFor lowers the name before it looks. Keywords go into a
// regular expression unescaped, so they must hold no special characters. Each list is split at
// single spaces: a missing space at a line join would fuse two words, and a double one would add
// an empty keyword.
const QHash<QString, Language>& languages()
{
    static const QHash<QString, Language> table{
        {QStringLiteral("python"),
         {QStringLiteral("and as assert async await break class continue def del elif else except False finally for "
                         "from global if import in is lambda None nonlocal not or pass raise return True try while "
                         "with yield self")
              .split(u' '),
          QStringLiteral("#[^\\n]*")}},
        {QStringLiteral("javascript"),
         {QStringLiteral("async await break case catch class const continue default delete do else export extends "
                         "false finally for function if import in instanceof interface let new null of return static "
                         "super switch this throw true try type typeof undefined var void while yield enum implements")
              .split(u' '),
          QStringLiteral("//[^\\n]*"), true}},
        {QStringLiteral("json"), {QStringLiteral("true false null").split(u' '), QString()}},
        {QStringLiteral("shell"),
         {QStringLiteral("if then else elif fi for while do done case esac function in export local return echo cd "
                         "sudo")
              .split(u' '),
          QStringLiteral("#[^\\n]*")}},
        {QStringLiteral("c"),
         {QStringLiteral("auto bool break case char class const constexpr continue default delete do double else enum "
                         "extern false float for if include inline int long namespace new nullptr private protected "
                         "public return short signed sizeof static struct switch template this true typedef "
                         "typename union unsigned using virtual void volatile while define")
              .split(u' '),
          QStringLiteral("//[^\\n]*"), true}},
        {QStringLiteral("java"),
         {QStringLiteral("abstract boolean break byte case catch char class continue default do double else enum "
                         "extends final finally float for if implements import instanceof int interface long new "
                         "null package private protected public return short static super switch this throw throws "
                         "true false try void while var")
              .split(u' '),
          QStringLiteral("//[^\\n]*"), true}},
        {QStringLiteral("sql"),
         {QStringLiteral("select from where and or not insert into values update set delete create table alter drop "
                         "join left right inner outer on group by order having limit offset as distinct union null "
                         "is in like between case when then else end primary key references index")
              .split(u' '),
          QStringLiteral("--[^\\n]*"), true}},
        {QStringLiteral("html"), {{}, QString(), false, true}},
        {QStringLiteral("css"),
         {QStringLiteral("important media import from to").split(u' '), QString(), true}},
        {QStringLiteral("yaml"), {QStringLiteral("true false null yes no on off").split(u' '), QStringLiteral("#[^\\n]*")}},
    };
    return table;
}

} // namespace

// Gives a key of languages(), or an empty string for an unknown name. " C++ " becomes "c++", which
// is no table key, and then "c" through the aliases. Each alias has to point at a table key, as
// the result is not looked up a second time.
QString CodeHighlighter::languageFor(const QString& fenceName)
{
    static const QHash<QString, QString> aliases{
        {"py", "python"},      {"python3", "python"}, {"js", "javascript"},  {"jsx", "javascript"},
        {"ts", "javascript"},  {"tsx", "javascript"}, {"typescript", "javascript"}, {"sh", "shell"},
        {"bash", "shell"},     {"zsh", "shell"},      {"console", "shell"},   {"cpp", "c"},
        {"c++", "c"},          {"cc", "c"},           {"h", "c"},             {"hpp", "c"},
        {"xml", "html"},       {"svg", "html"},       {"yml", "yaml"},        {"postgresql", "sql"},
    };
    const QString name = fenceName.trimmed().toLower();
    if (languages().contains(name))
        return name;
    return aliases.value(name);
}

// The document becomes the highlighter's Qt parent and so deletes it. commentFormat_ is kept as a
// member because line comments and block comments both use it.
CodeHighlighter::CodeHighlighter(const QString& language, QTextDocument* document)
    : QSyntaxHighlighter(document), commentFormat_(colour(common::palette::highlightComment, false, true))
{
    // For an unknown language value() gives the default entry, which leaves numbers, strings and
    // the generic comment rule.
    const Language spec = languages().value(languageFor(language));
    // SQL keywords are commonly written in either case, so "SELECT" and "select" both match;
    // elsewhere case counts.
    const bool caseless = languageFor(language) == u"sql";
    if (!spec.keywords.isEmpty()) {
        // The word boundaries keep "in" from matching inside "index". The group is needed so that
        // they hold for each word and not just the first and the last.
        const QString words = QStringLiteral("\\b(?:") + spec.keywords.join(u'|') + QStringLiteral(")\\b");
        rules_.push_back({QRegularExpression(words, caseless ? QRegularExpression::CaseInsensitiveOption
                                                             : QRegularExpression::NoPatternOption),
                          colour(common::palette::highlightKeyword, true)});
    }
    // "3.14" is matched whole, while the 2 in "x2" is not, as no word boundary stands before it.
    rules_.push_back({QRegularExpression(QStringLiteral("\\b\\d+(?:\\.\\d+)?\\b")), colour(common::palette::highlightNumber)});
    if (spec.markup) {
        // Matches "<div" and "</div" with their brackets, and the closing ">" or "/>" apart, so
        // the attributes between them keep their own colour.
        rules_.push_back({QRegularExpression(QStringLiteral("</?[A-Za-z][\\w:-]*|/?>")), colour(common::palette::highlightTag, true)});
        // The lookahead wants "=" right after the name but leaves it uncoloured: in class="a" only
        // "class" matches.
        rules_.push_back({QRegularExpression(QStringLiteral("\\b[\\w:-]+(?==)")), colour(common::palette::highlightAttribute)});
    }
    // In the YAML line "port: 80" this colours "port" and leaves out the colon.
    if (languageFor(language) == u"json" || languageFor(language) == u"yaml")
        rules_.push_back({QRegularExpression(QStringLiteral("[\\w\"-]+(?=\\s*:)")), colour(common::palette::highlightNumber, true)});
    // Strings and comments last, so they win over keywords inside them.
    rules_.push_back({QRegularExpression(QStringLiteral(R"("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|`[^`]*`)")),
                      colour(common::palette::highlightString)});
    // The generic pattern is for unknown languages only. JSON and CSS also lack a line comment but
    // have keywords, and HTML has its markup flag, so all three get an empty pattern and no rule.
    const QString comment = spec.lineComment.isEmpty() && !spec.markup && spec.keywords.isEmpty()
                                ? QStringLiteral("(?://|#)[^\\n]*") // generic
                                : spec.lineComment;
    if (!comment.isEmpty())
        rules_.push_back({QRegularExpression(comment), commentFormat_});
    // A language with neither flag keeps both markers empty, which is how highlightBlock knows to
    // skip block comments.
    if (spec.cBlockComments) {
        blockStart_ = QStringLiteral("/*");
        blockEnd_ = QStringLiteral("*/");
    } else if (spec.markup) {
        blockStart_ = QStringLiteral("<!--");
        blockEnd_ = QStringLiteral("-->");
    }
}

// Gets one line without its line break. The rules run first and block comments after them, so a
// comment covers any keyword, number or string colour inside it.
void CodeHighlighter::highlightBlock(const QString& text)
{
    for (const Rule& rule : rules_) {
        auto it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), rule.format);
        }
    }
    if (blockStart_.isEmpty())
        return;
    // Block comments carry over lines through the block state (1 = inside).
    qsizetype start = previousBlockState() == 1 ? 0 : text.indexOf(blockStart_);
    // Cleared first and set to 1 below only if a comment stays open. Qt goes on to the next line
    // when this state changes, which is how a newly opened comment recolours the lines after it.
    setCurrentBlockState(0);
    while (start >= 0) {
        const qsizetype end = text.indexOf(blockEnd_, start + (previousBlockState() == 1 && start == 0 ? 0 : blockStart_.size()));
        qsizetype length;
        if (end < 0) {
            // An empty line inside a comment comes here too, with length 0, and so passes the
            // state on.
            setCurrentBlockState(1);
            length = text.size() - start;
        } else {
            length = end - start + blockEnd_.size();
        }
        setFormat(int(start), int(length), commentFormat_);
        start = text.indexOf(blockStart_, start + length);
    }
}

} // namespace vantorel::rich_text
