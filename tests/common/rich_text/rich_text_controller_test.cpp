/*
 * Drives the rich text controller through its public calls and compares what toDelta exports with
 * expected JSON or with a second model. setDelta loads a document and starts a fresh history;
 * replaceText, formatText, insertEmbed and compose then edit it. Two tests use generated
 * documents: one loads and exports them, the other applies the same random changes to the
 * controller and to a plain Delta and demands equal results. Positions count an embed as one and
 * include the closing "\n" that a document always has, so many of the numbers below are offsets
 * into the sample text.
 */
#include "common/rich_text/rich_text_controller.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextDocument>

using namespace vantorel;
using namespace vantorel::rich_text;

class RichTextControllerTest : public QObject {
    Q_OBJECT

private slots:
    void fixtureRoundTripsExactly();
    void generatedDocumentsRoundTrip();
    void randomEditsAgreeWithCompose();
    void typedTextInheritsButNotLinksOrPlaceholders_data();
    void typedTextInheritsButNotLinksOrPlaceholders();
    void lineBreakKeepsTheLine();
    void formatTextTargetsLinesOrCharacters_data();
    void formatTextTargetsLinesOrCharacters();
    void formatSelectionAtCaretStylesTypedText();
    void styleOfRangeIsWhatAllShare();
    void firstSegmentAndLineStart();
    void undoRedoWalkTheSteps();
    void silentStylingJoinsTheEdit();
    void callbackCallsMadeInsideComeAfter();
};

namespace {

Delta delta(const char* text)
{
    return Delta::fromJsonText(QByteArray(text));
}

// A note holding every stored embed and attribute form.
const char* const kFixture =
    R"([{"insert":"회의록"},{"insert":"\n","attributes":{"header":1}},)"
    R"({"insert":"안녕 "},{"insert":"세상","attributes":{"bold":true,"color":"#ff0000"}},)"
    R"({"insert":" #태그","attributes":{"tag":"#태그"}},{"insert":"\n"},)"
    R"({"insert":{"noteLink":"{\"id\":\"n1\",\"title\":\"다음\"}"}},{"insert":{"canvasLink":"옛 캔버스"}},)"
    R"({"insert":{"pdfLink":"a.pdf"}},{"insert":"\n"},)"
    R"({"insert":{"image":"https://cdn/a.png"},"attributes":{"width":350.0,"height":210.0,"style":"width: 350.00; height: 210.00;"}},)"
    R"({"insert":"\n"},{"insert":{"hr":""}},{"insert":"\n"},{"insert":{"table":"{\"rows\":[[\"a\"]]}"}},)"
    R"({"insert":"\n할 일"},{"insert":"\n","attributes":{"list":"checked"}},)"
    R"({"insert":"다음 일"},{"insert":"\n","attributes":{"list":"unchecked"}},)"
    R"({"insert":"코드"},{"insert":"\n","attributes":{"code-block":true}},)"
    R"({"insert":"링크","attributes":{"link":"https://example.org/"}},{"insert":" 글","attributes":{"background":"#fde1e5","italic":true,"underline":true}},)"
    R"({"insert":"\n","attributes":{"align":"center"}},{"insert":{"video":"v.mp4"},"attributes":{"x":1}},)"
    R"({"insert":"\n","attributes":{"list":"ordered","indent":1}},{"insert":"인용"},{"insert":"\n","attributes":{"blockquote":true}}])";

// Pieces a generated document is made of.
const QStringList kTexts{"가나다", "abc", "😀", "a\rb", "\r\n", "x\u2028y", "\u2029", "\uFFFC", " ", "\n", "줄\n끝", "\t"};
// "null" stands for no attributes. Two entries hold the same keys in a different order, and two
// write the same width as 350.0 and 350: a round trip must keep both the order and the written
// form of a number. Unknown keys with nested values have to survive as well.
const char* const kInline[] = {"null",
                               R"({"bold":true})",
                               R"({"color":"#ff0000","bold":true})",
                               R"({"bold":true,"color":"#ff0000"})",
                               R"({"x-unknown":{"nested":[1,2.50,{"z":null}]},"n":1e3})",
                               R"({"width":350.0})",
                               R"({"width":350})"};
// Attributes for line breaks, since a line's format is stored on the "\n" that ends it. The
// made-up key "mine" must travel along with the known one.
const char* const kLines[] = {"null",
                              R"({"header":1})",
                              R"({"list":"bullet"})",
                              R"({"list":"ordered","indent":1})",
                              R"({"list":"checked"})",
                              R"({"code-block":true,"mine":"x"})",
                              R"({"align":"center","header":2})"};
// Covers the value forms an embed can have here: JSON inside a string, plain text, an empty string
// and a real object.
const char* const kEmbeds[] = {R"({"noteLink":"{\"id\":\"n\",\"title\":\"t\"}"})", R"({"canvasLink":"c"})",
                               R"({"pdfLink":"p.pdf"})",
                               R"({"image":"https://x/a.png"})",
                               R"({"hr":""})",
                               R"({"table":"{}"})",
                               R"({"video":{"src":"v","w":1.0}})"};

// The pool's size is deduced from the array, and bounded leaves out its upper end, so the index is
// always valid. The entry "null" becomes a null value, which means no attributes.
template <std::size_t N>
OrderedJson pick(QRandomGenerator& rng, const char* const (&pool)[N])
{
    return OrderedJson::fromJsonText(QByteArray(pool[rng.bounded(int(N))]));
}

// Without finalNewline the document may end in an embed or in bare text, which the controller then
// has to complete with a line break.
Delta generated(QRandomGenerator& rng, bool finalNewline)
{
    Delta d;
    // The upper end is excluded: 1 to 29 operations. Of the four cases below, one gives an embed,
    // one a formatted line break and two a piece of text.
    const int ops = rng.bounded(1, 30);
    for (int i = 0; i < ops; ++i) {
        switch (rng.bounded(4)) {
        case 0: d.push(DeltaOp::insertEmbed(pick(rng, kEmbeds), pick(rng, kInline))); break;
        case 1: d.push(DeltaOp::insertText("\n", pick(rng, kLines))); break;
        default: d.push(DeltaOp::insertText(kTexts[rng.bounded(int(kTexts.size()))], pick(rng, kInline)));
        }
    }
    if (finalNewline)
        d.push(DeltaOp::insertText("\n", pick(rng, kLines)));
    return d;
}

// Gives the form the controller should export. Text ending in "\n" stays as it is, while "줄\n끝", a
// closing embed or an empty document gets a plain "\n" added. Normalizing merges equal neighbours,
// so the result can be compared byte for byte.
Delta withFinalNewline(Delta d)
{
    const auto& ops = d.ops();
    if (ops.empty() || !ops.back().isTextInsert() || !ops.back().text.endsWith('\n'))
        d.insert("\n");
    return d.normalized();
}

Delta randomChange(QRandomGenerator& rng, qsizetype length)
{
    // Positions stay before the final "\n", which a document always keeps.
    Delta change;
    // Counts positions in the old document. Retains and deletes move it; inserts do not, as they
    // use up nothing of the old text.
    qsizetype at = 0;
    const int steps = rng.bounded(1, 4);
    for (int i = 0; i < steps && at < length - 1; ++i) {
        // The loop condition keeps the bound above zero, and the skip stops at least one position
        // before the final "\n". With length 10 and at 0 the skip is 0 to 8, which leaves a room
        // of 9 down to 1.
        const qsizetype skip = rng.bounded(int(length - 1 - at));
        change.retain(skip);
        at += skip;
        const qsizetype room = length - 1 - at;
        switch (rng.bounded(4)) {
        case 0:
            if (room > 0) {
                // The added 1 makes the excluded upper end reachable, so n runs from 1 to the
                // smaller of room and 5. It never exceeds room, which keeps the final "\n" out of
                // the deletion.
                const qsizetype n = rng.bounded(1, int(std::min<qsizetype>(room, 5)) + 1);
                change.del(n);
                at += n;
            }
            break;
        case 1:
            if (room > 0) {
                const qsizetype n = rng.bounded(1, int(std::min<qsizetype>(room, 8)) + 1);
                // One time in three the change removes keys, which a null value does in a Delta.
                // Otherwise line and inline attributes are taken without regard to what the range
                // covers, so characters may get line keys and line breaks inline ones.
                const OrderedJson attrs = rng.bounded(3) == 0
                                              ? OrderedJson::fromJsonText(QByteArray(R"({"bold":null,"header":null})"))
                                              : (rng.bounded(2) ? pick(rng, kLines) : pick(rng, kInline));
                // Picking "null" would make this a plain skip, so italic is set instead and the
                // step still changes something.
                change.retain(n, attrs.isNull() ? OrderedJson::fromJsonText(QByteArray(R"({"italic":true})")) : attrs);
                at += n;
            }
            break;
        case 2: change.insert(pick(rng, kEmbeds)); break;
        default:
            change.insert(kTexts[rng.bounded(int(kTexts.size()))], pick(rng, kInline));
            // Sometimes the text is followed by a formatted line break, which splits the line in
            // the middle of the change.
            if (rng.bounded(3) == 0)
                change.insert("\n", pick(rng, kLines));
        }
    }
    return change;
}

// Runs whose attributes hold the same keys merge, and a merged run keeps
// the first run's key order, which a later cut hands on to both parts; the
// document keeps each character's own order. Key order aside, the
// operations must be the same, number forms included.
bool sameOps(const Delta& a, const Delta& b)
{
    // Keys are unique in an object, so equal sizes together with each key of x found in y with the
    // same value prove that the sets match.
    const auto sameKeys = [](const OrderedJson& x, const OrderedJson& y) {
        return x.size() == y.size() && std::all_of(x.members().begin(), x.members().end(), [&](const auto& m) {
                   const OrderedJson* other = y.find(m.key);
                   return other && *other == m.value;
               });
    };
    // With both ends given, std::equal also answers false when one side has more operations.
    return std::equal(a.ops().begin(), a.ops().end(), b.ops().begin(), b.ops().end(),
                      [&](const DeltaOp& x, const DeltaOp& y) {
                          return x.type == y.type && x.count == y.count && x.text == y.text && x.embed == y.embed
                                 && sameKeys(x.attributes, y.attributes);
                      });
}

} // namespace

void RichTextControllerTest::fixtureRoundTripsExactly()
{
    const Delta fixture = delta(kFixture);
    RichTextController c;
    c.setDelta(fixture);
    const QByteArray got = c.toDelta().toJsonText();
    // The test library shortens long values in its failure message, so the full export is printed
    // first.
    if (got != QByteArray(kFixture))
        qWarning().noquote() << "got" << got;
    QCOMPARE(got, QByteArray(kFixture));
    QCOMPARE(c.length(), fixture.length());
    QCOMPARE(c.plainText(), fixture.plainText());
    // Each embed must take one character in the text document. Its count includes the separator of
    // the last paragraph, which corresponds to the closing "\n" of the Delta.
    QCOMPARE(c.document()->characterCount(), int(fixture.length()));
}

void RichTextControllerTest::generatedDocumentsRoundTrip()
{
    // The fixed seed makes the same documents come up on each run, so a failing round can be
    // repeated. One controller serves all rounds, which also shows that setDelta leaves nothing of
    // the document before.
    QRandomGenerator rng(1729);
    RichTextController c;
    for (int round = 0; round < 300; ++round) {
        const Delta input = generated(rng, round % 2 == 0);
        c.setDelta(input);
        const Delta want = withFinalNewline(input);
        const QByteArray got = c.toDelta().toJsonText();
        // Compared as bytes, so key order and number forms count here; after edits only sameOps
        // can be asked.
        if (got != want.toJsonText())
            QFAIL(qPrintable(QStringLiteral("round %1\n in:  %2\n out: %3")
                                 .arg(round)
                                 .arg(QString::fromUtf8(want.toJsonText()), QString::fromUtf8(got))));
        QCOMPARE(c.plainText(), want.plainText());
        QCOMPARE(c.length(), want.length());
    }
}

void RichTextControllerTest::randomEditsAgreeWithCompose()
{
    QRandomGenerator rng(42);
    RichTextController c;
    for (int round = 0; round < 60; ++round) {
        Delta model = withFinalNewline(generated(rng, true));
        c.setDelta(model);
        for (int edit = 0; edit < 15; ++edit) {
            const Delta change = randomChange(rng, model.length());
            // The Delta does the change by its own rules while the controller edits its text
            // document. Neither is reloaded between the 15 edits, so an early slip is carried on
            // and shows up later.
            model = model.compose(change);
            c.compose(change);
            const QByteArray got = c.toDelta().toJsonText();
            if (!sameOps(c.toDelta(), model))
                QFAIL(qPrintable(QStringLiteral("round %1 edit %2, change %3\n want: %4\n got:  %5")
                                     .arg(round)
                                     .arg(edit)
                                     .arg(QString::fromUtf8(change.toJsonText()),
                                          QString::fromUtf8(model.toJsonText()), QString::fromUtf8(got))));
        }
    }
}

void RichTextControllerTest::typedTextInheritsButNotLinksOrPlaceholders_data()
{
    // Each row types "X" at the given position; the last column is the whole document expected
    // afterwards.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("bold continues")
        << QByteArray(R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\n"}])") << 2
        << QByteArray(R"([{"insert":"abX","attributes":{"bold":true}},{"insert":"\n"}])");
    // Just the link is dropped: the typed letter is still bold, so it becomes a run of its own.
    QTest::newRow("after a link: the link ends")
        << QByteArray(R"([{"insert":"ab","attributes":{"link":"https://a/","bold":true}},{"insert":"\n"}])") << 2
        << QByteArray(R"([{"insert":"ab","attributes":{"link":"https://a/","bold":true}},{"insert":"X","attributes":{"bold":true}},{"insert":"\n"}])");
    QTest::newRow("after a hint: typed text is not a hint")
        << QByteArray(R"([{"insert":"힌트","attributes":{"placeholder":true}},{"insert":"\n"}])") << 2
        << QByteArray(R"([{"insert":"힌트","attributes":{"placeholder":true}},{"insert":"X\n"}])");
    // The image takes position 0, so 1 is right behind it. The "X" has no attributes and therefore
    // merges with the plain line break.
    QTest::newRow("after an embed: none of its attributes")
        << QByteArray(R"([{"insert":{"image":"a"},"attributes":{"width":1.0}},{"insert":"\n"}])") << 1
        << QByteArray(R"([{"insert":{"image":"a"},"attributes":{"width":1.0}},{"insert":"X\n"}])");
    // Position 2 follows the "\n" of the first line. Taking the style from before would give plain
    // text, so it comes from the "b" after the caret.
    QTest::newRow("line start takes what follows")
        << QByteArray(R"([{"insert":"a\n"},{"insert":"b","attributes":{"italic":true}},{"insert":"\n"}])") << 2
        << QByteArray(R"([{"insert":"a\n"},{"insert":"Xb","attributes":{"italic":true}},{"insert":"\n"}])");
}

void RichTextControllerTest::typedTextInheritsButNotLinksOrPlaceholders()
{
    QFETCH(QByteArray, before);
    QFETCH(int, at);
    QFETCH(QByteArray, after);
    RichTextController c;
    c.setDelta(Delta::fromJsonText(before));
    c.replaceText(at, 0, "X");
    QCOMPARE(QString::fromUtf8(c.toDelta().toJsonText()), QString::fromUtf8(after));
    // The caret ends up behind the inserted letter, so further typing continues there.
    QCOMPARE(c.selection(), TextSelection::caret(at + 1));
}

void RichTextControllerTest::lineBreakKeepsTheLine()
{
    RichTextController c;
    c.setDelta(delta(R"([{"insert":"항목"},{"insert":"\n","attributes":{"list":"bullet"}}])"));
    // Splits between the two letters. The new "\n" takes the list format of the line it cuts, the
    // old one keeps its own, and the caret moves to 2, the start of the second item.
    c.replaceText(1, 0, "\n");
    QCOMPARE(c.toDelta().toJsonText(),
             QByteArray(R"([{"insert":"항"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"목"},{"insert":"\n","attributes":{"list":"bullet"}}])"));
    QCOMPARE(c.selection(), TextSelection::caret(2));
}

void RichTextControllerTest::formatTextTargetsLinesOrCharacters_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");
    const QByteArray two = R"([{"insert":"ab\ncd\n"}])";
    // In "ab\ncd\n" the letters sit at 0, 1, 3 and 4 and the breaks at 2 and 5. Start 1 with
    // length 3 covers "b", the break and "c"; an inline key leaves the break alone.
    QTest::newRow("inline skips line breaks")
        << 1 << 3 << "bold" << QByteArray("true")
        << QByteArray(R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}},{"insert":"\n"},{"insert":"c","attributes":{"bold":true}},{"insert":"d\n"}])");
    // The same range lies partly in both lines, so the breaks at 2 and 5 both get the key,
    // although 5 is outside it.
    QTest::newRow("line key on every line touched")
        << 1 << 3 << "header" << QByteArray("2")
        << QByteArray(R"([{"insert":"ab"},{"insert":"\n","attributes":{"header":2}},{"insert":"cd"},{"insert":"\n","attributes":{"header":2}}])");
    QTest::newRow("line key at a caret: its line")
        << 4 << 0 << "list" << QByteArray(R"("bullet")")
        << QByteArray(R"([{"insert":"ab\ncd"},{"insert":"\n","attributes":{"list":"bullet"}}])");
    // The range covers 0 to 2 and its end, 3, is where "cd" starts. The end is not included, so
    // the second line stays plain.
    QTest::newRow("a range ending at a line start leaves that line")
        << 0 << 3 << "blockquote" << QByteArray("true")
        << QByteArray(R"([{"insert":"ab"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":"cd\n"}])");
}

void RichTextControllerTest::formatTextTargetsLinesOrCharacters()
{
    QFETCH(int, index);
    QFETCH(int, length);
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    RichTextController c;
    c.setDelta(delta(R"([{"insert":"ab\ncd\n"}])"));
    c.formatText(index, length, key, OrderedJson::fromJsonText(value));
    QCOMPARE(QString::fromUtf8(c.toDelta().toJsonText()), QString::fromUtf8(after));
    // A null value removes the key again. The runs must also merge back, or the export would still
    // show the text in pieces.
    c.formatText(index, length, key, OrderedJson());
    QCOMPARE(c.toDelta().toJsonText(), QByteArray(R"([{"insert":"ab\ncd\n"}])"));
}

void RichTextControllerTest::formatSelectionAtCaretStylesTypedText()
{
    RichTextController c;
    c.setDelta(delta(R"([{"insert":"ab\n"}])"));
    c.updateSelection(TextSelection::caret(2));
    // A caret covers no characters, so the style is held back for the next typed text;
    // selectionStyle already reports it, as a toolbar would need.
    c.formatSelection("bold", true);
    QCOMPARE(c.toDelta().toJsonText(), QByteArray(R"([{"insert":"ab\n"}])")); // nothing yet
    QVERIFY(c.selectionStyle().value(u"bold").toBool());
    c.replaceText(2, 0, "c");
    c.replaceText(3, 0, "d"); // still bold: it follows bold text
    QCOMPARE(c.toDelta().toJsonText(),
             QByteArray(R"([{"insert":"ab"},{"insert":"cd","attributes":{"bold":true}},{"insert":"\n"}])"));
    c.updateSelection(TextSelection::caret(1));
    QVERIFY(c.pendingStyle().isEmpty()); // a caret move drops it
}

void RichTextControllerTest::styleOfRangeIsWhatAllShare()
{
    RichTextController c;
    c.setDelta(delta(R"([{"insert":"ab","attributes":{"bold":true,"color":"#111111"}},)"
                     R"({"insert":"c","attributes":{"color":"#111111"}},{"insert":"\n","attributes":{"header":1}}])"));
    // "c" is not bold, so bold drops out over all three letters while the common colour stays. The
    // header comes from the line break at 3, which ends the line but lies outside the range.
    QCOMPARE(c.rangeStyle(0, 3).toJsonText(), QByteArray(R"({"color":"#111111","header":1})"));
    QCOMPARE(c.rangeStyle(0, 2).toJsonText(), QByteArray(R"({"bold":true,"color":"#111111","header":1})"));
}

void RichTextControllerTest::firstSegmentAndLineStart()
{
    RichTextController c;
    c.setDelta(delta(R"([{"insert":"```"},{"insert":"js","attributes":{"bold":true}},{"insert":"\n"},)"
                     R"({"insert":{"hr":""}},{"insert":"x\n"}])"));
    // The backticks take 0-2, "js" 3-4, the break 5, the rule 6 and "x" 7. Position 4 is inside
    // "js", yet the answer is the first run of its line.
    QCOMPARE(c.firstSegment(4).value_or("-"), QStringLiteral("```"));
    QVERIFY(!c.firstSegment(7)); // the line starts with an embed
    QCOMPARE(c.lineStart(7), qsizetype(6));
}

void RichTextControllerTest::undoRedoWalkTheSteps()
{
    RichTextController c;
    c.setDelta(delta(R"([{"insert":"시작\n"}])"));
    QVERIFY(!c.canUndo()); // a fresh history
    // Entry 0 is the loaded document and entry i the state after i edits; the loops below step
    // through this list.
    std::vector<QByteArray> exports{c.toDelta().toJsonText()};
    c.replaceText(2, 0, "a");
    exports.push_back(c.toDelta().toJsonText());
    // Typed directly behind the "a", yet it must remain a step of its own: the loop expects each
    // letter to be undone separately.
    c.replaceText(3, 0, "b");
    exports.push_back(c.toDelta().toJsonText());
    c.formatText(0, 4, "bold", true);
    exports.push_back(c.toDelta().toJsonText());
    // Replaces the two characters at 1 and 2, "작a", with a line break, so that one undo has to
    // restore both text and formatting.
    c.replaceText(1, 2, "\n");
    exports.push_back(c.toDelta().toJsonText());
    c.insertEmbed(0, "hr", QString());
    exports.push_back(c.toDelta().toJsonText());
    for (std::size_t i = exports.size() - 1; i > 0; --i) {
        c.undo();
        QCOMPARE(c.toDelta().toJsonText(), exports[i - 1]);
    }
    QVERIFY(!c.canUndo());
    for (std::size_t i = 1; i < exports.size(); ++i) {
        c.redo();
        QCOMPARE(c.toDelta().toJsonText(), exports[i]);
    }
}

void RichTextControllerTest::silentStylingJoinsTheEdit()
{
    RichTextController c;
    c.setDelta(delta(R"([{"insert":"a\n"}])"));
    int calls = 0;
    // Set after the load, so the counter starts with the first edit.
    c.setChangeListener([&] { ++calls; });
    c.replaceText(1, 0, " #tag");
    QCOMPARE(calls, 1);
    // In "a #tag" the tag begins at 2 and is 4 long. The styling reaches the document without a
    // call to the listener and joins the typing before it, so the single undo below removes both.
    c.formatTextSilently(2, 4, "tag", QStringLiteral("#tag"));
    QCOMPARE(calls, 1);
    QCOMPARE(c.toDelta().toJsonText(),
             QByteArray(R"([{"insert":"a "},{"insert":"#tag","attributes":{"tag":"#tag"}},{"insert":"\n"}])"));
    c.undo();
    QCOMPARE(c.toDelta().toJsonText(), QByteArray(R"([{"insert":"a\n"}])")); // one step for both
}

void RichTextControllerTest::callbackCallsMadeInsideComeAfter()
{
    RichTextController c;
    int depth = 0;
    int maxDepth = 0;
    QStringList seen;
    // The listener edits the controller while it is being called. Depth would reach 2 if the next
    // call came from inside this one; it has to wait until this one has returned.
    c.setChangeListener([&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        seen << c.plainText();
        // Only the first call edits, otherwise each edit would trigger another without end.
        // Inserting at length - 1 puts the "!" before the closing "\n": "a\n" has length 2, so it
        // goes in at 1.
        if (seen.size() == 1)
            c.replaceText(c.length() - 1, 0, "!");
        --depth;
    });
    // No document was loaded: a new controller already holds the closing "\n", so the first text
    // seen is "a\n".
    c.replaceText(0, 0, "a");
    QCOMPARE(seen, (QStringList{"a\n", "a!\n"}));
    QCOMPARE(maxDepth, 1);
}

QTEST_MAIN(RichTextControllerTest)
#include "rich_text_controller_test.moc"
