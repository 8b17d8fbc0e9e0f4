/*
 * Checks the conversion between Markdown and Delta in both directions, then the two together. Each
 * direction has a table of named rows: Markdown input is compared as normalised Delta JSON, and
 * Delta input is compared as exact Markdown text. The last test builds random documents from the
 * constructs both converters share, writes them as Markdown, reads them back and expects an
 * equivalent Delta. Its seed is fixed, so each run sees the same documents.
 */
#include "core/delta/delta_to_markdown.h"
#include "features/command/services/markdown_to_delta.h"

#include <QRandomGenerator>
#include <QTest>

using namespace vantorel;

class MarkdownDeltaTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs a slot with its table by the _data suffix and calls the test once per row.
    void toDelta_data();
    void toDelta();
    void toMarkdown_data();
    void toMarkdown();
    void roundTripKeepsLines();
};

namespace {

Delta doc(const QString& json)
{
    return Delta::fromJsonText(json.toUtf8());
}

// Both sides of a comparison go through normalized() and the same serialiser, so the way a row's
// JSON is laid out does not decide the result.
QString text(const Delta& d)
{
    return QString::fromUtf8(d.normalized().toJsonText());
}

} // namespace

void MarkdownDeltaTest::toDelta_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("delta");

    QTest::newRow("empty") << "" << "[]";
    QTest::newRow("heading then paragraph")
        << "# 제목\n\n본문" << R"([{"insert":"제목\n","attributes":{"header":1}},{"insert":"본문\n"}])";
    QTest::newRow("strong and emphasis in one paragraph")
        << "a **b** *c*"
        << R"([{"insert":"a "},{"insert":"b","attributes":{"bold":true}},{"insert":" "},{"insert":"c","attributes":{"italic":true}},{"insert":"\n"}])";
    // In CommonMark ***x*** is emphasis around strong, so italic is listed first, while **_y_** is
    // strong around emphasis and lists bold first.
    QTest::newRow("strong around emphasis: outermost first")
        << "***x*** **_y_**"
        << R"([{"insert":"x","attributes":{"italic":true,"bold":true}},{"insert":" "},{"insert":"y","attributes":{"bold":true,"italic":true}},{"insert":"\n"}])";
    QTest::newRow("inline code") << "`a*b`" << R"([{"insert":"a*b","attributes":{"code":true}},{"insert":"\n"}])";
    QTest::newRow("tildes stay text") << "~~x~~" << R"([{"insert":"~~x~~\n"}])";
    QTest::newRow("soft break is a space, hard break a line")
        << "a\nb  \nc" << R"([{"insert":"a b\nc\n"}])";
    QTest::newRow("raw html is literal text")
        << "<u>x</u> <img src=\"/etc/passwd\">"
        << R"([{"insert":"<u>x</u> <img src=\"/etc/passwd\">\n"}])";
    // The line feeds inside the block turn into spaces, as a soft break does, so three source
    // lines give one line of text.
    QTest::newRow("html block is literal text") << "<div>\nhi\n</div>" << R"([{"insert":"<div> hi </div>\n"}])";
    // Covers named, decimal and hexadecimal references: 44 is the comma, and 1F600 lies beyond 16
    // bits, so it takes two QString units.
    QTest::newRow("entities decoded") << "&amp; &copy; &#44; &#x1F600;" << R"([{"insert":"& © , 😀\n"}])";
    // A dropped target leaves its label as plain text, which joins its neighbours: the last three
    // links end up in the single insert " f r j\n".
    QTest::newRow("links: web and mail kept, others text only")
        << "[a](https://h.test/x) [m](mailto:p@h.test) [f](file:///etc/passwd) [r](/rel) [j](javascript:alert(1))"
        << R"([{"insert":"a","attributes":{"link":"https://h.test/x"}},{"insert":" "},{"insert":"m","attributes":{"link":"mailto:p@h.test"}},{"insert":" f r j\n"}])";
    QTest::newRow("bold link") << "**[a](https://h.test)**"
                               << R"([{"insert":"a","attributes":{"bold":true,"link":"https://h.test"}},{"insert":"\n"}])";
    // List attributes sit on the line feed that ends a line, not on its text. The top level has no
    // indent key; the nested item has indent 1.
    QTest::newRow("tight nested lists")
        << "- a\n  - b\n- c\n\n1. x\n2. y"
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},{"insert":"c"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"x"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"y"},{"insert":"\n","attributes":{"list":"ordered"}}])";
    QTest::newRow("loose list item")
        << "- a\n\n- b" << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"bullet"}}])";
    QTest::newRow("quote with two paragraphs")
        << "> a\n>\n> b" << R"([{"insert":"a"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":"b"},{"insert":"\n","attributes":{"blockquote":true}}])";
    // The lines carry code-block but not blockquote, and the fence's language is dropped. The
    // empty line in the code survives as the second line feed in "\n\n", and *1* gains no italic.
    QTest::newRow("code block verbatim per line, innermost container decides")
        << "> ```py\n> x = *1*\n>\n> y\n> ```"
        << R"([{"insert":"x = *1*"},{"insert":"\n\n","attributes":{"code-block":true}},{"insert":"y"},{"insert":"\n","attributes":{"code-block":true}}])";
    // The rule is an embed on a line of its own; the line feed that ends it merges with the next
    // paragraph into "\nb\n".
    QTest::newRow("rule") << "a\n\n---\n\nb" << R"([{"insert":"a\n"},{"insert":{"hr":""}},{"insert":"\nb\n"}])";
    // The kept image loses its alt text "a", while the other two leave nothing but theirs, "b" and
    // "c".
    QTest::newRow("images: web kept, local and file: become alt text")
        << "![a](https://h.test/a.png) ![b](/home/u/b.png) ![c](file:///c.png)"
        << R"([{"insert":{"image":"https://h.test/a.png"}},{"insert":" b c\n"}])";
}

void MarkdownDeltaTest::toDelta()
{
    // QFETCH finds a column by the variable's name and type, so both must match the addColumn
    // calls.
    QFETCH(QString, markdown);
    QFETCH(QString, delta);
    QCOMPARE(text(markdownToDelta(markdown)), text(doc(delta)));
}

void MarkdownDeltaTest::toMarkdown_data()
{
    QTest::addColumn<QString>("delta");
    QTest::addColumn<QString>("markdown");

    QTest::newRow("empty") << "[]" << "";
    // The runs " i" and " s" begin with a space, which has to move before the delimiter: "* i*"
    // would not be read as emphasis.
    QTest::newRow("heading, inline marks, blank line between blocks")
        << R"([{"insert":"T"},{"insert":"\n","attributes":{"header":2}},{"insert":"b","attributes":{"bold":true}},{"insert":" i","attributes":{"italic":true}},{"insert":" s","attributes":{"strike":true}},{"insert":" "},{"insert":"c","attributes":{"code":true}},{"insert":"\n"}])"
        << "## T\n\n**b** *i* ~~s~~ `c`\n";
    // Bold stays open over both runs because they share it, and italic opens inside it. Closing
    // both at the end gives the three asterisks.
    QTest::newRow("adjacent marks nest, spaces outside delimiters")
        << R"([{"insert":"a ","attributes":{"bold":true}},{"insert":"b","attributes":{"bold":true,"italic":true}},{"insert":"\n"}])"
        << "**a *b***\n";
    // A target with a space needs angle brackets. Underline and colour have no Markdown form here,
    // so just the text is left.
    QTest::newRow("link, underline and colour as text")
        << R"([{"insert":"x","attributes":{"link":"https://h.test/a b"}},{"insert":" u","attributes":{"underline":true,"color":"#ff0000"}},{"insert":"\n"}])"
        << "[x](<https://h.test/a b>) u\n";
    // The nested bullet is indented by three spaces, the width of "1. ", and does not interrupt
    // the count, so c gets number 2.
    QTest::newRow("lists counted and indented, check items")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},{"insert":"c"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"d"},{"insert":"\n","attributes":{"list":"unchecked"}},{"insert":"e"},{"insert":"\n","attributes":{"list":"checked"}}])"
        << "1. a\n   - b\n2. c\n- [ ] d\n- [x] e\n";
    // The bare ">" keeps q1 and q2 as separate paragraphs. The code holds a line of three
    // backticks, so the fence around it needs four.
    QTest::newRow("quote lines, code lines in one fence")
        << R"([{"insert":"q1"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":"q2"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":"x = 1"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"```"},{"insert":"\n","attributes":{"code-block":true}}])"
        << "> q1\n>\n> q2\n\n````\nx = 1\n```\n````\n";
    // Links to other items shrink to their title or name; the unknown embed leaves no text at all.
    QTest::newRow("embeds")
        << R"([{"insert":{"hr":""}},{"insert":"\n"},{"insert":{"image":"https://h.test/a.png"}},{"insert":{"noteLink":"{\"id\":\"n1\",\"title\":\"노트\"}"}},{"insert":{"canvasLink":"옛 캔버스"}},{"insert":{"pdfLink":"a.pdf"}},{"insert":{"mystery":"x"}},{"insert":"\n"}])"
        << "---\n\n![](https://h.test/a.png)노트옛 캔버스a.pdf\n";
    // The second row has one cell for two columns, so it is filled up with an empty one. A pipe
    // inside a cell is escaped, or it would start a new column.
    QTest::newRow("table embed")
        << R"([{"insert":{"table":"{\"id\":\"1\",\"rows\":2,\"columns\":2,\"cells\":[[\"a\",\"b|c\"],[\"d\"]]}"}},{"insert":"\n"}])"
        << "| a | b\\|c |\n| --- | --- |\n| d |  |\n";
    QTest::newRow("syntax in text escaped")
        << R"([{"insert":"# not *a* [heading](x) #tag\n- no list\n1. no number\n"}])"
        << "\\# not \\*a\\* \\[heading\\](x) \\#tag\n\n\\- no list\n\n1\\. no number\n";
}

void MarkdownDeltaTest::toMarkdown()
{
    QFETCH(QString, delta);
    QFETCH(QString, markdown);
    QCOMPARE(deltaToMarkdown(doc(delta)), markdown);
}

namespace {

// A line of the subset both converters share: paragraphs, headings,
// bullet and ordered lists (nested under bullets), quotes and code lines;
// bold, italic, code and links on runs that do not start or end with a
// space; text with Markdown's punctuation in it.
void randomLine(QRandomGenerator& rng, Delta& out, int& bulletDepth)
{
    static const QStringList words{"회의", "plan", "a*b", "[x]", "#tag", "1.", "_u_", "<b>", "&amp;", "~~s~~", "`q`", "!"};
    // Values 0 to 6: 1 is a heading, 2 a bullet, 3 an ordered item, 4 a quote, 6 code, and both 0
    // and 5 are plain paragraphs.
    const int block = int(rng.bounded(7));
    if (block == 6) { // a code line
        out.insert(words[int(rng.bounded(words.size()))]);
        out.insert(QStringLiteral("\n"), OrderedJson::object({{QStringLiteral("code-block"), true}}));
        bulletDepth = 0;
        return;
    }
    // A heading's runs, the spaces between them included, carry its level.
    OrderedJson plain;
    if (block == 1)
        plain.insert(QStringLiteral("header"), int(1 + rng.bounded(6)));
    const int runs = 1 + int(rng.bounded(4));
    for (int r = 0; r < runs; ++r) {
        if (r > 0)
            out.insert(QStringLiteral(" "), plain);
        const QString word = words[int(rng.bounded(words.size()))];
        OrderedJson a = plain;
        switch (rng.bounded(5)) {
        case 0:
            a.insert(QStringLiteral("bold"), true);
            break;
        case 1:
            a.insert(QStringLiteral("italic"), true);
            break;
        case 2:
            a.insert(QStringLiteral("code"), true);
            break;
        case 3:
            a.insert(QStringLiteral("link"), QStringLiteral("https://h.test/%1").arg(rng.bounded(3)));
            break;
        default:
            break;
        }
        // Code spans hold no backticks at their ends and no spaces.
        out.insert(a.contains(u"code") ? QStringLiteral("c%1d").arg(r) : word, a);
    }
    OrderedJson end;
    switch (block) {
    case 1:
        // The level was drawn once for the runs, so it is read back from the last one; a second
        // draw could differ from it. There is at least one run, so back() is valid.
        end.insert(QStringLiteral("header"), out.ops().back().attributes.value(u"header"));
        break;
    case 2:
    case 3: {
        // The upper bound is exclusive, so depth runs from 0 to bulletDepth and an item is at most
        // one level below the bullet before it.
        const int depth = int(rng.bounded(bulletDepth + 1));
        end.insert(QStringLiteral("list"), block == 2 ? QStringLiteral("bullet") : QStringLiteral("ordered"));
        if (depth > 0)
            end.insert(QStringLiteral("indent"), depth);
        // A bullet at depth 1 allows depth 2 next, up to 3. After an ordered item the next list
        // line starts at the top again.
        bulletDepth = block == 2 ? std::min(depth + 1, 3) : 0;
        out.insert(QStringLiteral("\n"), end);
        return;
    }
    case 4:
        end.insert(QStringLiteral("blockquote"), true);
        break;
    default:
        break;
    }
    bulletDepth = 0;
    out.insert(QStringLiteral("\n"), end);
}

} // namespace

void MarkdownDeltaTest::roundTripKeepsLines()
{
    // The round number in a failure message identifies the same document on the next run, as long
    // as the draws in randomLine keep their number and order.
    QRandomGenerator rng(1226);
    for (int round = 0; round < 300; ++round) {
        Delta original;
        int bulletDepth = 0;
        const int lines = 1 + int(rng.bounded(8));
        for (int i = 0; i < lines; ++i)
            randomLine(rng, original, bulletDepth);
        const QString markdown = deltaToMarkdown(original);
        const Delta back = markdownToDelta(markdown);
        if (!Delta::equivalent(back, original))
            QFAIL(qPrintable(QStringLiteral("round %1\nmarkdown:\n%2\nwanted %3\ngot    %4")
                                 .arg(round)
                                 .arg(markdown, text(original), text(back))));
    }
}

QTEST_GUILESS_MAIN(MarkdownDeltaTest)
#include "markdown_delta_test.moc"
