/*
 * Checks how DeltaDiff::compareDeltaContents marks the lines that differ between two documents.
 * The table test compares the result with the exact expected JSON. The random and the long test
 * instead split a diff by mark colour into its removed and added side and require the line keys of
 * each side to equal those of the matching input. Both rely on splitIntoLines and lineKey for the
 * inputs as well as for the diff, so they check that content survives, not how the ops are cut.
 */
#include "core/delta/delta_diff.h"

#include <QRandomGenerator>
#include <QTest>

using namespace vantorel;

// Qt Test runs the slots in declared order and calls compare once per row that compare_data adds.
class DeltaDiffTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the rows by the slot name plus "_data", so the two names must change together.
    void compare_data();
    void compare();
    void versionsComeBack();
    void longRegionsStayWithinLimit();
};

namespace {

// Fixtures and expected results are both read here, so spacing in the literals has no effect on a
// comparison.
Delta doc(const QString& json)
{
    return Delta::fromJsonText(json.toUtf8());
}

// Shorthands for the expected ops: R(...) removed, A(...) added.
QString removed(const QString& insert, const QString& attrs = {})
{
    // The insert argument is raw JSON and brings its own quotes. Extra attributes go in front of
    // the mark, and the comma is added only when there are some. For kNl with "bold":true the
    // result is an insert of "\n" whose attributes are bold, color, background and strike.
    return QStringLiteral(R"({"insert":%1,"attributes":{%2"color":"#FF0000","background":"#FFECEC","strike":true}})")
        .arg(insert, attrs.isEmpty() ? QString() : attrs + u',');
}

QString added(const QString& insert, const QString& attrs = {})
{
    // Same scheme as removed(), but an added op carries no strike.
    return QStringLiteral(R"({"insert":%1,"attributes":{%2"color":"#008000","background":"#EAFFEA"}})")
        .arg(insert, attrs.isEmpty() ? QString() : attrs + u',');
}

// An element may hold several ops, as kA does, because the join only puts commas between the
// elements.
QString list(const QStringList& ops)
{
    return u'[' + ops.join(u',') + u']';
}

// Raw strings keep the backslash, so this is the quoted JSON escape for a break and not a real
// line break.
const QString kNl = QStringLiteral(R"("\n")");
// Two ops without brackets: the form an unchanged "a\n" op takes in the result once its trailing
// break is split off.
const QString kA = QStringLiteral(R"({"insert":"a"},{"insert":"\n"})");
const QString kB = QStringLiteral(R"({"insert":"b"},{"insert":"\n"})");
const QString kC = QStringLiteral(R"({"insert":"c"},{"insert":"\n"})");

} // namespace

void DeltaDiffTest::compare_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("fork");
    QTest::addColumn<QString>("expected");

    QTest::newRow("both empty") << "[]" << "[]" << "[]";
    // Only the last break is split off. The inner one stays in the text, so the op gives two
    // marked ops and not four.
    QTest::newRow("empty previous: all added, two-line op is one line")
        << "[]" << R"([{"insert":"a\nb\n"}])" << list({added(R"("a\nb")"), added(kNl)});
    // Here each line has its own op, so two input ops become four marked ones, in document order.
    QTest::newRow("empty fork: all removed")
        << R"([{"insert":"a\n"},{"insert":"b\n"}])" << "[]"
        << list({removed(R"("a")"), removed(kNl), removed(R"("b")"), removed(kNl)});
    QTest::newRow("equal: fork's ops, trailing breaks split off")
        << R"([{"insert":"a\nb\nc\n"}])" << R"([{"insert":"a\nb\nc\n"}])"
        << R"([{"insert":"a\nb\nc"},{"insert":"\n"}])";
    // If lines were paired by position, all of them would look changed. The expected result keeps
    // a, b and c unmarked, which needs a real alignment.
    QTest::newRow("line inserted at the top marks one line")
        << R"([{"insert":"a\n"},{"insert":"b\n"},{"insert":"c\n"}])"
        << R"([{"insert":"new\n"},{"insert":"a\n"},{"insert":"b\n"},{"insert":"c\n"}])"
        << list({added(R"("new")"), added(kNl), kA, kB, kC});
    QTest::newRow("deleted middle line")
        << R"([{"insert":"a\n"},{"insert":"b\n"},{"insert":"c\n"}])"
        << R"([{"insert":"a\n"},{"insert":"c\n"}])" << list({kA, removed(R"("b")"), removed(kNl), kC});
    // The whole removed block comes before the added block. The lines are not interleaved as x, p,
    // y, q.
    QTest::newRow("changed region: removed first, then added")
        << R"([{"insert":"a\n"},{"insert":"x\n"},{"insert":"y\n"},{"insert":"c\n"}])"
        << R"([{"insert":"a\n"},{"insert":"p\n"},{"insert":"q\n"},{"insert":"c\n"}])"
        << list({kA, removed(R"("x")"), removed(kNl), removed(R"("y")"), removed(kNl), added(R"("p")"),
                 added(kNl), added(R"("q")"), added(kNl), kC});
    // The embed op gets no colour of its own, so only the break after it tells which version it
    // belongs to. sideKeys() depends on this.
    QTest::newRow("swapped image is marked, embeds pass unmarked")
        << R"([{"insert":{"image":"https://h.test/a.png"}},{"insert":"\n"}])"
        << R"([{"insert":{"image":"https://h.test/b.png"}},{"insert":"\n"}])"
        << list({R"({"insert":{"image":"https://h.test/a.png"}})", removed(kNl),
                 R"({"insert":{"image":"https://h.test/b.png"}})", added(kNl)});
    QTest::newRow("changed link target is marked")
        << R"([{"insert":"see","attributes":{"link":"https://a.test"}},{"insert":"\n"}])"
        << R"([{"insert":"see","attributes":{"link":"https://b.test"}},{"insert":"\n"}])"
        << list({removed(R"("see")", R"("link":"https://a.test")"), removed(kNl),
                 added(R"("see")", R"("link":"https://b.test")"), added(kNl)});
    // Bold and header level do not make a line differ, while the link target does, as the row
    // above shows. For lines counted as equal the output takes the fork's ops, here with header 2.
    QTest::newRow("bold inside a link, header level: unmarked, fork's form")
        << R"([{"insert":"see more","attributes":{"link":"https://a.test"}},{"insert":"\n","attributes":{"header":1}}])"
        << R"([{"insert":"see ","attributes":{"link":"https://a.test"}},{"insert":"more","attributes":{"bold":true,"link":"https://a.test"}},{"insert":"\n","attributes":{"header":2}}])"
        << R"([{"insert":"see ","attributes":{"link":"https://a.test"}},{"insert":"more","attributes":{"bold":true,"link":"https://a.test"}},{"insert":"\n","attributes":{"header":2}}])";
    // Key order and number form do not count: a 1 with b 2.0 equals b 2 with a 1.0. The output
    // keeps the fork's spelling.
    QTest::newRow("embed values compared canonically")
        << R"([{"insert":{"table":{"a":1,"b":2.0}}},{"insert":"\n"}])"
        << R"([{"insert":{"table":{"b":2,"a":1.0}}},{"insert":"\n"}])"
        << R"([{"insert":{"table":{"b":2,"a":1.0}}},{"insert":"\n"}])";
    // The mark replaces the op's own color and background, while bold is kept on the text and on
    // the split-off break.
    QTest::newRow("bold line ending in a break becomes two bold ops; mark over own colours")
        << R"([{"insert":"old\n","attributes":{"bold":true,"color":"#123456","background":"#abcdef"}}])"
        << R"([{"insert":"new\n","attributes":{"bold":true}}])"
        << list({removed(R"("old")", R"("bold":true)"), removed(kNl, R"("bold":true)"),
                 added(R"("new")", R"("bold":true)"), added(kNl, R"("bold":true)")});
    // With a header attribute the text and its break stay in one op, so the mark sits on "T\n" as
    // a whole. The following break is equal on both sides and stays unmarked.
    QTest::newRow("heading op stays whole, lone break never split")
        << R"([{"insert":"T\n","attributes":{"header":1}},{"insert":"\n"}])"
        << R"([{"insert":"U\n","attributes":{"header":1}},{"insert":"\n"}])"
        << list({removed(R"("T\n")", R"("header":1)"), added(R"("U\n")", R"("header":1)"), R"({"insert":"\n"})"});
    QTest::newRow("text after the last break is a line of its own")
        << R"([{"insert":"a\n"},{"insert":"b"}])" << R"([{"insert":"a\n"},{"insert":"c"}])"
        << list({kA, removed(R"("b")"), added(R"("c")")});
    // "abc" in one op and "a" plus a bold "bc" give the same line. It separates the two changed
    // regions, so x and p are finished before y and q begin.
    QTest::newRow("between changes, text cut into other ops is unchanged")
        << R"([{"insert":"x\n"},{"insert":"abc\n"},{"insert":"y\n"}])"
        << R"([{"insert":"p\n"},{"insert":"a"},{"insert":"bc","attributes":{"bold":true}},{"insert":"\n"},{"insert":"q\n"}])"
        << list({removed(R"("x")"), removed(kNl), added(R"("p")"), added(kNl), R"({"insert":"a"})",
                 R"({"insert":"bc","attributes":{"bold":true}})", R"({"insert":"\n"})", removed(R"("y")"), removed(kNl),
                 added(R"("q")"), added(kNl)});
    QTest::newRow("a link put on unchanged text is marked")
        << R"([{"insert":"see\n"}])" << R"([{"insert":"see","attributes":{"link":"https://a.test"}},{"insert":"\n"}])"
        << list({removed(R"("see")"), removed(kNl), added(R"("see")", R"("link":"https://a.test")"), added(kNl)});
    // The unit of comparison is the op's text up to its final break, so the equal "a" is marked
    // together with the changed second line.
    QTest::newRow("second line of a two-line op changed: whole op marked")
        << R"([{"insert":"a\nb\n"}])" << R"([{"insert":"a\nB\n"}])"
        << list({removed(R"("a\nb")"), removed(kNl), added(R"("a\nB")"), added(kNl)});
}

void DeltaDiffTest::compare()
{
    QFETCH(QString, previous);
    QFETCH(QString, fork);
    QFETCH(QString, expected);
    const Delta result = DeltaDiff::compareDeltaContents(doc(previous), doc(fork));
    // Compares text and not parsed values, so op boundaries and attributes have to match too. The
    // expected JSON takes the same way through Delta to get the same formatting.
    QCOMPARE(QString::fromUtf8(result.toJsonText()), QString::fromUtf8(doc(expected).toJsonText()));
}

namespace {

// Both stands for an unmarked op, which is part of the previous version and of the fork.
enum class Side { Both, Removed, Added };

// Reads the side from the text colour alone, so test documents passed to sideKeys() must not use
// these two colours themselves.
Side sideOf(const DeltaOp& op)
{
    const QString colour = op.attributes.value(u"color").toString();
    return colour == u"#FF0000" ? Side::Removed : colour == u"#008000" ? Side::Added : Side::Both;
}

// The keys of one side's lines read back from a diff: unchanged lines and
// that side's marked ones. An embed belongs to the side of the next text op.
QStringList sideKeys(const Delta& diff, Side side)
{
    const auto& ops = diff.ops();
    std::vector<DeltaOp> kept;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // A text op owns itself. An embed looks ahead to the next text op, so an image before a
        // red break is kept for Removed and left out for Added.
        std::size_t owner = i;
        while (owner < ops.size() && !ops[owner].isTextInsert())
            ++owner;
        // An embed with no text op after it has no mark to read and counts as part of both
        // versions.
        const Side s = owner < ops.size() ? sideOf(ops[owner]) : Side::Both;
        if (s == Side::Both || s == side)
            kept.push_back(ops[i]);
    }
    QStringList keys;
    // The kept ops still carry their mark colours, so this comparison needs lineKey to give the
    // same key with and without a mark.
    for (const auto& line : DeltaDiff::splitIntoLines(Delta(std::move(kept))))
        keys << DeltaDiff::lineKey(line);
    return keys;
}

QStringList keys(const Delta& document)
{
    QStringList out;
    for (const auto& line : DeltaDiff::splitIntoLines(document))
        out << DeltaDiff::lineKey(line);
    return out;
}

// A line from a small vocabulary, so equal lines recur and the alignment
// has choices: plain, bold, linked, an image line.
std::vector<DeltaOp> randomLine(QRandomGenerator& rng)
{
    // The word is drawn even when the image line does not use it. Adding or dropping a draw
    // changes all later lines of the run.
    const QString word = QStringLiteral("w%1").arg(rng.bounded(6));
    switch (rng.bounded(4)) {
    case 0:
        return {DeltaOp::insertText(word + u'\n')};
    case 1:
        return {DeltaOp::insertText(word, OrderedJson::fromJsonText(QByteArray(R"({"bold":true})"))),
                DeltaOp::insertText(QStringLiteral("\n"))};
    case 2:
        return {DeltaOp::insertText(word, OrderedJson::object({{"link", QStringLiteral("https://l.test/%1").arg(rng.bounded(2))}})),
                DeltaOp::insertText(QStringLiteral("\n"), OrderedJson::object({{"header", 1}}))};
    default:
        return {DeltaOp::insertEmbed(OrderedJson::object({{"image", QStringLiteral("https://i.test/%1").arg(rng.bounded(2))}})),
                DeltaOp::insertText(QStringLiteral("\n"))};
    }
}

// The line grouping is lost here, so splitIntoLines has to find the lines again from the breaks.
Delta flatten(const std::vector<std::vector<DeltaOp>>& lines)
{
    std::vector<DeltaOp> ops;
    for (const auto& line : lines)
        ops.insert(ops.end(), line.begin(), line.end());
    return Delta(std::move(ops));
}

} // namespace

void DeltaDiffTest::versionsComeBack()
{
    // The fixed seed makes each run produce the same documents, so a round number in a failure
    // message can be reproduced.
    QRandomGenerator rng(20261226);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::vector<DeltaOp>> before;
        // Gives 0 to 29 lines, so empty documents occur as well.
        const int count = int(rng.bounded(30));
        for (int i = 0; i < count; ++i)
            before.push_back(randomLine(rng));
        // A few edits: inserts, deletes and replacements at random places.
        auto after = before;
        const int edits = int(rng.bounded(6));
        for (int e = 0; e < edits; ++e) {
            // The upper bound includes size(), which allows an insert after the last line. With no
            // lines left the draw is always 0.
            const int at = int(rng.bounded(int(after.size()) + 1));
            const int kind = int(rng.bounded(3));
            // At the end position there is no line to erase or replace, so the edit becomes an
            // insert whatever kind was drawn.
            if (kind == 0 || after.empty() || at == int(after.size()))
                after.insert(after.begin() + at, randomLine(rng));
            else if (kind == 1)
                after.erase(after.begin() + at);
            else
                after[std::size_t(at)] = randomLine(rng);
        }
        if (rng.bounded(4) == 0) // a last line without its break
            after.push_back({DeltaOp::insertText(QStringLiteral("tail"))});

        const Delta previous = flatten(before);
        const Delta fork = flatten(after);
        const Delta diff = DeltaDiff::compareDeltaContents(previous, fork);
        QCOMPARE(sideKeys(diff, Side::Removed), keys(previous));
        QCOMPARE(sideKeys(diff, Side::Added), keys(fork));

        // A shortest script changes no more lines than the edits made.
        int marked = 0;
        // A generated line has exactly one break, at its end, so counting marked ops that end in a
        // break counts marked lines. "tail" has no break and is not counted.
        for (const DeltaOp& op : diff.ops())
            marked += op.isTextInsert() && op.text.endsWith(u'\n') && sideOf(op) != Side::Both;
        // A replacement costs two marked lines, one removed and one added. Five edits therefore
        // allow at most 2 * 5 + 1 = 11.
        QVERIFY2(marked <= 2 * edits + 1, qPrintable(QStringLiteral("round %1: %2 marked").arg(round).arg(marked)));
    }
}

void DeltaDiffTest::longRegionsStayWithinLimit()
{
    // Lines alternate with a shared line, so a full alignment exists but
    // costs more than the limit: the region is shown removed, then added,
    // and both versions still come back whole.
    std::vector<std::vector<DeltaOp>> before;
    std::vector<std::vector<DeltaOp>> after;
    // With every "same" line matched, n lines would still be removed and n added, which makes 6 *
    // kMaxCost changed lines.
    const int n = 3 * DeltaDiff::kMaxCost;
    for (int i = 0; i < n; ++i) {
        before.push_back({DeltaOp::insertText(QStringLiteral("old %1\n").arg(i))});
        after.push_back({DeltaOp::insertText(QStringLiteral("new %1\n").arg(i))});
        before.push_back({DeltaOp::insertText(QStringLiteral("same\n"))});
        after.push_back({DeltaOp::insertText(QStringLiteral("same\n"))});
    }
    const Delta previous = flatten(before);
    const Delta fork = flatten(after);
    const Delta diff = DeltaDiff::compareDeltaContents(previous, fork);
    QCOMPARE(sideKeys(diff, Side::Removed), keys(previous));
    QCOMPARE(sideKeys(diff, Side::Added), keys(fork));
    // The start values are the extremes, so the loop can only move lastRemoved up and firstAdded
    // down.
    std::size_t lastRemoved = 0;
    std::size_t firstAdded = diff.ops().size();
    for (std::size_t i = 0; i < diff.ops().size(); ++i) {
        const Side side = sideOf(diff.ops()[i]);
        if (side == Side::Removed)
            lastRemoved = i;
        else if (side == Side::Added)
            firstAdded = std::min(firstAdded, i);
    }
    // Without this check a diff with no marks would pass the next one, since 0 is less than the
    // number of ops.
    QVERIFY(lastRemoved > 0);
    // A line-by-line alignment would alternate removed and added ops. One removed block followed
    // by one added block is the only order that passes.
    QVERIFY(lastRemoved < firstAdded);
}

// Runs the slots without creating an application object. The class is declared in a .cpp, so its
// moc output has to be included below.
QTEST_APPLESS_MAIN(DeltaDiffTest)
#include "delta_diff_test.moc"
