/*
 * Renders an HtmlNode tree as Markdown text. convert chooses the output for one node by its tag,
 * and children joins the pieces of the nodes below it, the two calling each other down the tree.
 * Blocks bring their own line breaks at both ends, inline elements bring none, and children tidies
 * the spaces where pieces meet. The converter keeps no state: the list depth travels as an
 * argument, and the tree is only read.
 */
#include "common/web_search/html_to_markdown.h"

#include "common/web_search/html_dom.h"

#include <QStringList>

namespace vantorel::common::web {

namespace {

bool isOneOf(const QString& tag, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (tag == QLatin1String(name))
            return true;
    }
    return false;
}

bool isBlock(const QString& tag)
{
    return isOneOf(tag, {"p", "div", "section", "article", "main", "header", "footer", "aside", "nav", "figure",
                         "figcaption", "address", "dl", "dt", "dd", "body", "html", "center", "details", "summary"});
}

// Runs of white space as one space, as a browser shows them.
QString collapseSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            space = true;
            continue;
        }
        if (space)
            out += QLatin1Char(' ');
        space = false;
        out += c;
    }
    // A run at the end is kept as one space, so that "a " before a bold "b" does not become
    // "a**b**".
    if (space)
        out += QLatin1Char(' ');
    return out;
}

// Headings and table cells must fit on one Markdown line, so line breaks inside them become spaces
// as well.
QString oneLine(const QString& text) { return text.simplified(); }

class Converter {
public:
    QString children(const HtmlNode& node, int listDepth)
    {
        QString out;
        for (const auto& child : node.children()) {
            QString piece = convert(*child, listDepth);
            // Spaces from the source's line breaks do not stand at the edge of a block.
            if ((out.isEmpty() || out.endsWith(QLatin1Char('\n'))) && piece.startsWith(QLatin1Char(' ')))
                piece.remove(0, 1);
            // A space before a line break goes too. For "a <br> b" the pieces "a ", "\n" and " b"
            // join to "a\nb": this line drops the first space, the check above the second.
            if (piece.startsWith(QLatin1Char('\n')) && out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            out += piece;
        }
        return out;
    }

    // The order of the tests matters: special tags come first, then the general blocks, and a tag
    // nobody claimed, such as span, passes its content through without marks.
    QString convert(const HtmlNode& node, int listDepth)
    {
        if (!node.isElement())
            return collapseSpaces(node.textValue());
        const QString& tag = node.tag();
        if (isOneOf(tag, {"script", "style", "noscript", "iframe", "head", "template"}))
            return {};
        if (tag.size() == 2 && tag[0] == QLatin1Char('h') && tag[1] >= QLatin1Char('1') && tag[1] <= QLatin1Char('6')) {
            const QString text = oneLine(children(node, listDepth));
            if (text.isEmpty())
                return {};
            return QStringLiteral("\n\n") + QString(tag[1].digitValue(), QLatin1Char('#')) + QLatin1Char(' ') + text + QStringLiteral("\n\n");
        }
        if (tag == QLatin1String("br"))
            return QStringLiteral("\n");
        if (tag == QLatin1String("hr"))
            return QStringLiteral("\n\n---\n\n");
        if (isOneOf(tag, {"strong", "b"}))
            return wrap(children(node, listDepth), QStringLiteral("**"));
        if (isOneOf(tag, {"em", "i"}))
            return wrap(children(node, listDepth), QStringLiteral("*"));
        // Code and pre use the raw text, so their white space is not collapsed to single spaces
        // and no marks from nested elements get in; a code inside a pre adds no backticks.
        if (tag == QLatin1String("code"))
            return wrap(node.textContent(), QStringLiteral("`"));
        if (tag == QLatin1String("pre"))
            return QStringLiteral("\n\n```\n") + node.textContent().trimmed() + QStringLiteral("\n```\n\n");
        if (tag == QLatin1String("a")) {
            const QString text = children(node, listDepth).trimmed();
            const QString href = node.attribute(u"href");
            // Without an address the text stands alone, and without text the link vanishes. A
            // linked image counts as text, since its Markdown is what children returned.
            if (href.isEmpty() || text.isEmpty())
                return text;
            return QLatin1Char('[') + text + QStringLiteral("](") + href + QLatin1Char(')');
        }
        if (tag == QLatin1String("img")) {
            const QString src = node.attribute(u"src");
            return src.isEmpty() ? QString() : QStringLiteral("![") + node.attribute(u"alt") + QStringLiteral("](") + src + QLatin1Char(')');
        }
        if (isOneOf(tag, {"ul", "ol"}))
            return list(node, tag == QLatin1String("ol"), listDepth);
        if (tag == QLatin1String("blockquote")) {
            QStringList lines = children(node, listDepth).trimmed().split(QLatin1Char('\n'));
            // Blank lines get the mark too, which keeps several paragraphs in one quote.
            for (QString& line : lines)
                line = QStringLiteral("> ") + line;
            return QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
        }
        if (tag == QLatin1String("table"))
            return table(node);
        // The content is trimmed first, so nested blocks do not pile up breaks at the edges: a p
        // inside a div still gives "\n\nx\n\n".
        if (isBlock(tag))
            return QStringLiteral("\n\n") + children(node, listDepth).trimmed() + QStringLiteral("\n\n");
        return children(node, listDepth);
    }

private:
    // Markdown does not read "** bold **" as emphasis, so outer spaces move outside the marks: "
    // bold " becomes " **bold** ". Blank text is returned unmarked, which keeps a space between
    // words.
    static QString wrap(const QString& text, const QString& mark)
    {
        const QString inner = text.trimmed();
        if (inner.isEmpty())
            return text;
        const QString lead = text.startsWith(QLatin1Char(' ')) ? QStringLiteral(" ") : QString();
        const QString tail = text.endsWith(QLatin1Char(' ')) ? QStringLiteral(" ") : QString();
        return lead + mark + inner + mark + tail;
    }

    QString list(const HtmlNode& node, bool ordered, int listDepth)
    {
        // Only an outermost list is set off by blank lines; a nested one starts on the next line
        // and so stays part of its item.
        QString out = listDepth == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n");
        const QString indent(listDepth * 2, QLatin1Char(' '));
        int number = 1;
        for (const auto& child : node.children()) {
            // Whatever stands between the items, such as the source's line breaks, is dropped and
            // does not use up a number.
            if (!child->isElement() || child->tag() != QLatin1String("li"))
                continue;
            const QString marker = ordered ? QString::number(number++) + QStringLiteral(". ") : QStringLiteral("* ");
            QString text = children(*child, listDepth + 1).trimmed();
            text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
            text.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent + QStringLiteral("  "));
            out += indent + marker + text + QLatin1Char('\n');
        }
        return out + (listDepth == 0 ? QStringLiteral("\n") : QString());
    }

    QString table(const HtmlNode& node)
    {
        QList<QStringList> rows;
        bool header = false;
        // Rows usually sit inside a tbody or thead, so all descendants are searched and not just
        // the direct children.
        node.forEachElement([&](HtmlNode* row) {
            if (row->tag() != QLatin1String("tr"))
                return;
            // Rows of this table only; a nested table's own rows stay inside its cell.
            const HtmlNode* owner = row->parent();
            while (owner && owner->tag() != QLatin1String("table"))
                owner = owner->parent();
            if (owner != &node)
                return;
            QStringList cells;
            for (const auto& cell : row->children()) {
                if (!cell->isElement() || !isOneOf(cell->tag(), {"td", "th"}))
                    continue;
                // `rows` is still empty while the first row is being read, so a th in a later row
                // does not make a header.
                if (rows.isEmpty() && cell->tag() == QLatin1String("th"))
                    header = true;
                // Flattening comes before escaping. A nested table arrives here as Markdown, is
                // squeezed onto one line, and its pipes are escaped so they cannot split this
                // cell.
                QString text = oneLine(children(*cell, 0));
                text.replace(QLatin1Char('|'), QStringLiteral("\\|"));
                cells << text;
            }
            rows.append(cells);
        });
        if (rows.isEmpty())
            return {};
        qsizetype width = 0;
        for (const QStringList& row : rows)
            width = std::max(width, row.size());
        const auto line = [&](QStringList row) {
            // Short rows are filled with empty cells, so each line has as many columns as the
            // widest row.
            while (row.size() < width)
                row << QString();
            return QStringLiteral("| ") + row.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
        };
        QString out = QStringLiteral("\n\n");
        qsizetype first = 0;
        if (header) {
            out += line(rows.first());
            first = 1;
        } else {
            // A Markdown table cannot do without a header line, so a table without one gets blank
            // cells there and its first row stays data.
            out += line(QStringList(width, QString()));
        }
        out += line(QStringList(width, QStringLiteral("---")));
        for (qsizetype i = first; i < rows.size(); ++i)
            out += line(rows[i]);
        return out + QLatin1Char('\n');
    }
};

} // namespace

// The result keeps the line breaks of the outermost block: a paragraph "x" gives "\n\nx\n\n", so
// callers that want bare text must trim it.
QString htmlToMarkdown(const HtmlNode& element) { return Converter().convert(element, 0); }

} // namespace vantorel::common::web
